// The monotonic clock and sleeping of a real backend.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace kernel {

inline std::int64_t SteadyNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Zero or less gives up the processor once, for the spinning end of a wait.
inline void SteadySleepMicros(std::int64_t us) {
  if (us <= 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace kernel
