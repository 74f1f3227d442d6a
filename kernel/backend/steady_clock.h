// The monotonic clock and sleeping of a real backend.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace kernel {

inline std::int64_t SteadyNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Linux lets a sleep end up to 50 µs late by default, to batch wake-ups; a wait that
// sleeps for most of a millisecond needs it to end on time.
inline bool FineTimerSlack() {
#ifdef __linux__
  return prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
#else
  return true;
#endif
}

// Zero or less returns at once: the spinning end of a wait keeps the processor. A yield
// there would hand it to any other runnable task for a whole time slice, milliseconds
// on a busy machine, and the step would come late.
inline void SteadySleepMicros(std::int64_t us) {
  static const bool fine = FineTimerSlack();
  (void)fine;
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace kernel
