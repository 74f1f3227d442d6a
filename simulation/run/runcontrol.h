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
  std::int32_t FilmCount = 0;  // the number of the last film started
  bool BatchRecordingStarted = false;  // --record: tried once, at the batch run's first step
  bool InStart = false;  // a StartProc call of RunStep is under way (nested ticks skip it)
};

// Bounds that keep halving, doubling and dividing away from zero, infinity and overflow.
// A key that would leave them does nothing.
constexpr std::int32_t kMinFrameDelay = 1;
constexpr std::int32_t kMaxFrameDelay = 65536;          // ms
constexpr double kMinTimeStep = 1.0 / (1 << 30);         // days, as a magnitude
constexpr double kMaxTimeStep = static_cast<double>(1 << 20);

// A time step whose magnitude lies within the bounds above (finite, non-zero).
bool TimeStepInBounds(double timeStep);

// The key help kept in the kernel's StatusText.
inline constexpr const char* kKeyHelp = " \"p\": Pause, \"Esc\": Abbruch";

extern RunState run;

void RunStep();
void PauseOn();
void PauseOff();

// Acts on one key code of the run (step 8 of RunStep). Returns false when the tick must end
// without a step: an Esc restart that did not complete, or the measurement screen ("m").
bool ApplyKey(int key);
// Saves the next numbered snapshot of the client area.
void TakeSnapshot();

// The file name of snapshot number n: base name, the number with at least two digits, ".gif".
std::string SnapshotFileName(const std::string& baseName, std::int32_t n);

// Key "a": starts recording into the next free film name (base name + "Film" + number), or
// stops the recording under way.
void ToggleRecording();
// Finishes a recording under way; a failure is reported, never thrown.
void FinishRecording();

}  // namespace sim
