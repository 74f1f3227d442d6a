// The per-tick procedure: pacing, keys, snapshots, restarts.
#include "simulation/run/runcontrol.h"

#include <unistd.h>

#include <cmath>
#include <limits>

#include "kernel/window/fenstergraf.h"
#include "base/ioerror.h"
#include "kernel/drawing/recorder.h"
#include "kernel/drawing/snapshot.h"
#include "simulation/app/cli.h"
#include "simulation/presentation/measure.h"
#include "simulation/physics/model.h"
#include "simulation/app/setup.h"

namespace sim {

RunState run;

namespace {

// Key codes of the run.
enum : int {
  kKeyLeft = 13, kKeyRight = 14, kKeyUp = 15, kKeyDown = 16, kKeyEsc = 27,
  kKeyPlus = 43, kKeyMinus = 45, kKeyA = 97, kKeyE = 101, kKeyM = 109, kKeyP = 112,
  kKeyS = 115
};

// Calls the start hook, never nested: ticks that come while its dialog is open skip it.
void CallStartProc() {
  if (run.InStart || kernel::kernelState.StartProc == nullptr) return;
  struct Guard {
    Guard() { run.InStart = true; }
    ~Guard() { run.InStart = false; }
  } guard;
  kernel::kernelState.StartProc();
}

bool RunIsLive() { return kernel::kernelState.Started && !run.Aborted; }

}  // namespace

bool TimeStepInBounds(double timeStep) {
  const double a = std::fabs(timeStep);
  return std::isfinite(a) && a >= kMinTimeStep && a <= kMaxTimeStep;
}

std::string SnapshotFileName(const std::string& baseName, std::int32_t n) {
  std::string digits = std::to_string(n);
  if (n >= 0 && n < 10) digits.insert(0, "0");
  return baseName + digits + ".gif";
}

void PauseOn() {
  kernel::kernelState.StatusText = "Pausenanfang";
  run.Paused = true;
}

void PauseOff() {
  run.Paused = false;
  kernel::kernelState.StatusText = kKeyHelp;
}

void TakeSnapshot() {
  if (run.SnapshotCount == std::numeric_limits<std::int32_t>::max())
    throw kernel::IoError("Keine weiteren Schnappschuss-Nummern frei");
  // The number is used up even when the file cannot be written.
  ++run.SnapshotCount;
  kernel::SaveScreenGif(SnapshotFileName(setup.ProgramBaseName, run.SnapshotCount), 0, 0,
                        kernel::MaxX(), kernel::MaxY());
}

void ToggleRecording() {
  if (kernel::Recording()) {
    kernel::StopRecording();
    return;
  }
  // The next number whose file is not there yet: films are not overwritten.
  std::int32_t n = run.FilmCount;
  std::string path;
  do {
    if (n == std::numeric_limits<std::int32_t>::max())
      throw kernel::IoError("Keine weiteren Film-Nummern frei");
    ++n;
    path = SnapshotFileName(setup.ProgramBaseName + "Film", n);
  } while (::access(path.c_str(), F_OK) == 0);
  run.FilmCount = n;
  kernel::StartRecording(path);
}

void FinishRecording() {
  try {
    kernel::StopRecording();
  } catch (const std::exception& e) {
    kernel::ReportError(e.what());
  }
}

bool ApplyKey(int key) {
  switch (key) {
    case kKeyLeft:
      if (run.FrameDelay <= kMaxFrameDelay / 2) run.FrameDelay *= 2;
      break;
    case kKeyRight:
      if (run.FrameDelay > kMinFrameDelay) run.FrameDelay /= 2;
      break;
    case kKeyUp:
      if (TimeStepInBounds(model.TimeStep * 0.5)) model.TimeStep *= 0.5;
      break;
    case kKeyDown:
      if (TimeStepInBounds(model.TimeStep * 2)) model.TimeStep *= 2;
      break;
    case kKeyEsc:
      FinishRecording();
      run.Aborted = true;
      kernel::kernelState.StatusText = "Abbruch";
      CallStartProc();
      // A start that did not complete is retried by the next tick.
      return RunIsLive();
    case kKeyPlus:
      model.Direction = 1;
      break;
    case kKeyMinus:
      model.Direction = -1;
      break;
    case kKeyE:
      run.SingleStep = !run.SingleStep;
      break;
    case kKeyP:
      PauseOn();
      break;
    case kKeyS:
      TakeSnapshot();
      break;
    case kKeyA:
      ToggleRecording();
      break;
    case kKeyM:
      // The run stands still behind the screen until a key closes it.
      ShowMeasurementScreen();
      run.CurrentKey = 0;
      return false;
    default:
      break;
  }
  return true;
}

void RunStep() {
  // A restart whose start returned without completing is taken up again here.
  if (!kernel::kernelState.Started || run.Aborted) CallStartProc();
  if (!RunIsLive()) return;
  if (measure.screenShown) {
    if (kernel::KeyWaiting()) {
      kernel::TakeKey();
      CloseMeasurementScreen();
    }
    return;
  }
  if (kernel::KeyWaiting() && run.Paused) {
    PauseOff();
    kernel::TakeKey();
  }
  if (run.Paused) return;
  if (run.SingleStep && !kernel::KeyWaiting()) return;
  run.CurrentKey = kernel::TakeKey();
  const std::int32_t waited = run.FrameDelay;
  kernel::WaitMilliseconds(run.FrameDelay);
  if (!ApplyKey(run.CurrentKey)) return;
  const double stepFrom = model.SimTime;
  const bool newRun = model.FirstStep;
  SimulationStep();
  CollectStepEvents(stepFrom, newRun);
  // A batch run with --record films from its first step on.
  if (options.batch && !options.recordFile.empty() && !run.BatchRecordingStarted) {
    run.BatchRecordingStarted = true;
    kernel::StartRecording(options.recordFile);
  }
  kernel::RecordStep(waited);
}

}  // namespace sim
