// A run without a window: the same program on the headless backend, answered by the
// parameter file, for a given number of simulated days.
#include "simulation/app/batch.h"

#include <signal.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>

#include "base/cp1252.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/snapshot.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/presentation/measure.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/runcontrol.h"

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

void BatchStep(Simulation& s, kernel::Kernel& k) {
  if (interruption) kernel::TerminateProgram();
  RunStep(s, k);
  // Half a step of slack: the sum of many steps may fall a rounding error short.
  if (k.Started &&
      std::fabs(s.model.SimTime) >= s.options.days - 0.5 * std::fabs(s.model.TimeStep))
    kernel::TerminateProgram();
}

}  // namespace

int ReportMeasurement(const Simulation& s, const kernel::Kernel& k, const std::string& plotFile) {
  const std::string line = kernel::Cp1252ToUtf8(ResultLine(s.measure, s.model.LightSpeed)) + "\n";
  std::fputs(line.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Io: Das Ergebnis kann nicht ausgegeben werden\n");
    return 1;
  }
  if (plotFile.empty()) return 0;
  try {
    const kernel::Surface picture = MeasurementPicture(s, k, false);
    kernel::SaveScreenGif(picture, plotFile, 0, 0, picture.MaxX(), picture.MaxY());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n", kernel::Cp1252ToUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}

int RunBatch(Simulation& s, kernel::Kernel& k, const Options& batchOptions,
             const std::string& exePath) {
  BatchBackend backend(batchOptions.width, batchOptions.height);
  backend.exePath = exePath;
  backend.quitWhenScriptDone = false;
  backend.timeLimitMicros = std::numeric_limits<std::int64_t>::max() / 4;
  ResetSimulationState(s, {batchOptions.parameterFile});
  s.options = batchOptions;
  const Options& options = s.options;
  int status = 0;
  {
    InterruptionHandlers handlers;
    status = kernel::RunApplication(k, backend, [&s, &k] { StartRun(s, k); },
                                    [&s, &k] { BatchStep(s, k); });
  }
  if (interruption) {
    const bool filmKept =
        !options.recordFile.empty() && k.recorder.finished == options.recordFile;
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
      k.recorder.finished != options.recordFile)
    return kExitFailure;
  if (status == kExitOk) status = ReportMeasurement(s, k, batchOptions.plotFile);
  // The log lost rows: the run is no success (the error is on stderr already).
  if (status == kExitOk && EventLogFailed(s.log)) status = kExitFailure;
  return status;
}

}  // namespace sim
