// A run without a window: the same program on the headless backend, answered by the
// parameter file, for a given number of simulated days.
#include "simulation/app/batch.h"

#include <signal.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/recorder.h"
#include "simulation/presentation/measure.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace sim {

namespace {

// Nobody is there to answer: a question ends the run.
class BatchBackend : public kernel::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool asked = false;

  void ShowDialog(int x, int y, int w, int h, const std::string& caption) override {
    HeadlessBackend::ShowDialog(x, y, w, h, caption);
    asked = true;
    PushQuit(0);  // a close request while the dialog waits ends the program
  }
};

// A batch run stopped by Ctrl+C, a hang-up or a kill request still ends in the orderly way,
// so a film being recorded is finished, not lost.
volatile std::sig_atomic_t interruption = 0;

extern "C" void OnInterruption(int signal) { interruption = signal; }

class InterruptionHandlers {
 public:
  InterruptionHandlers() {
    interruption = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterruption;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &previous_[i]);
  }
  ~InterruptionHandlers() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  InterruptionHandlers(const InterruptionHandlers&) = delete;
  InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
};

void BatchStep() {
  if (interruption) kernel::TerminateProgram();
  RunStep();
  // Half a step of slack: the sum of many steps may fall a rounding error short.
  if (kernel::kernelState.Started &&
      std::fabs(model.SimTime) >= options.days - 0.5 * std::fabs(model.TimeStep))
    kernel::TerminateProgram();
}

}  // namespace

int RunBatch(const Options& batchOptions, const std::string& exePath) {
  BatchBackend backend(batchOptions.width, batchOptions.height);
  backend.exePath = exePath;
  backend.quitWhenScriptDone = false;
  backend.timeLimitMicros = std::numeric_limits<std::int64_t>::max() / 4;
  ResetSimulationState({batchOptions.parameterFile});
  options = batchOptions;
  int status = 0;
  {
    InterruptionHandlers handlers;
    status = kernel::RunApplication(backend, StartRun, BatchStep);
  }
  if (interruption) {
    const bool filmKept =
        !options.recordFile.empty() && kernel::recorderState.finished == options.recordFile;
    std::fprintf(stderr, "Io: Stapellauf abgebrochen%s\n",
                 filmKept ? "; die Aufnahme ist bis hierher gespeichert" : "");
    return 128 + interruption;
  }
  if (backend.asked) {
    std::fprintf(stderr,
                 "Io: Die Parameterdatei beantwortet die Fragen nicht; ein Stapellauf "
                 "(--batch) kann nicht fragen\n");
    return kExitUsage;
  }
  // --record: the run is not a success without its film (the error is on stderr already).
  if (status == kExitOk && !options.recordFile.empty() &&
      kernel::recorderState.finished != options.recordFile)
    return kExitFailure;
  if (status == kExitOk) status = ReportMeasurement(batchOptions.plotFile);
  // The log lost rows: the run is no success (the error is on stderr already).
  if (status == kExitOk && EventLogFailed()) status = kExitFailure;
  return status;
}

}  // namespace sim
