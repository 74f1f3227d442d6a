// The per-tick procedure: pacing, keys, snapshots, restarts.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct RunState {
  std::int32_t FrameDelay = 32;
  int CurrentKey = 0;
  bool SingleStep = false;
  bool Paused = false;
  bool Aborted = false;
  std::int32_t SnapshotCount = 0;
};

extern RunState run;

void RunStep();
void PauseOn();
void PauseOff();

// The file name of snapshot number n: base name, the number with at least two digits, ".gif".
std::string SnapshotFileName(const std::string& baseName, std::int32_t n);

}  // namespace sim
