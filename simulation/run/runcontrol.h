// The run loop: one step in one place (keys, pacing, time, events, scene, telescope rows,
// recording), and what a key does to the run.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/window/fenstergraf.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/simulation.h"
#include "base/translate.h"

namespace sim {

// Bounds that keep halving, doubling and dividing away from zero, infinity and overflow.
// A key that would leave them does nothing.
constexpr std::int32_t kMinFrameDelay = 1;
constexpr std::int32_t kMaxFrameDelay = 65536;          // ms
constexpr double kMinTimeStep = 1.0 / (1 << 30);         // days, as a magnitude
constexpr double kMaxTimeStep = static_cast<double>(1 << 20);

// A time step whose magnitude lies within the bounds above (finite, non-zero).
bool TimeStepInBounds(double timeStep);

// The key help kept in the kernel's StatusText.
inline constexpr const char* kKeyHelp = kernel::TrLater(" \"p\": Pause, \"Esc\": Abbruch");

// The tick's procedure: pacing, the key, one simulation step with its events and recording.
void RunStep(Simulation& s, kernel::Kernel& k);
// A step nobody watches (a batch run without a film): the start when due, then the time and
// the events exactly as RunStep makes them; no keys, no pacing, nothing drawn.
void ComputeStep(Simulation& s, kernel::Kernel& k);
void PauseOn(Simulation& s, kernel::Kernel& k);
void PauseOff(Simulation& s, kernel::Kernel& k);

// Acts on one key code of the run (step 8 of RunStep). Returns false when the tick must end
// without a step: an Esc restart that did not complete, or the measurement screen ("m").
bool ApplyKey(Simulation& s, kernel::Kernel& k, int key);
// Saves the next numbered snapshot of the client area.
void TakeSnapshot(Simulation& s, kernel::Kernel& k);

// The file name of snapshot number n: base name, the number with at least two digits, ".gif".
std::string SnapshotFileName(const std::string& baseName, std::int32_t n);

// The information line of key "i": simulated day, frame delay, time step, direction,
// recording (Windows-1252).
std::string InformationLine(const Simulation& s, const kernel::Kernel& k);

// Key "a": starts recording into the next free film name (base name + "Film" + number), or
// stops the recording under way.
void ToggleRecording(Simulation& s, kernel::Kernel& k);
// Finishes a recording under way; a failure is reported, never thrown.
void FinishRecording(kernel::Kernel& k);

// One step of the model: the bodies now and as seen, drawn on the main window, then the
// time moves on.
void SimulationStep(Simulation& s, kernel::Kernel& k);

// A new run on the main window: draws the fixed frame and takes its geometry into the model.
void BeginRun(Simulation& s, kernel::Kernel& k);
// A window whose size changed since the frame was drawn gets the whole picture at its size:
// the frame laid out anew and the bodies of the step it showed; the run's time goes on.
void FitToWindow(Simulation& s, kernel::Kernel& k);

// Key "m": the measurement screen over the picture; CloseMeasurementScreen puts the picture
// back as it was.
void ShowMeasurementScreen(Simulation& s, kernel::Kernel& k);
// The measurement screen drawn anew over the whole window (its size changed).
void DrawMeasurementOnWindow(Simulation& s, kernel::Kernel& k);
void CloseMeasurementScreen(Simulation& s, kernel::Kernel& k);

// The measurement screen drawn on a surface of its own, made like the main window's.
kernel::Surface MeasurementPicture(const Simulation& s, const kernel::Kernel& k, bool prompt);

}  // namespace sim
