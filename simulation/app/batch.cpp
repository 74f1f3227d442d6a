// A run without a window: the same program on the headless backend, answered by the
// parameter file, for a given number of simulated days.
#include "simulation/app/batch.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "base/cp1252.h"
#include "base/numbers.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/snapshot.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/marks_batch.h"
#include "simulation/app/setup.h"
#include "simulation/presentation/measure.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/runcontrol.h"
#include "base/translate.h"

namespace sim {

namespace {

// Nobody is there to answer: a question ends the run.
class BatchBackend : public kernel::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool asked = false;

  void ShowDialog(int x, int y, int w, int h, const std::string& caption) override {
    HeadlessBackend::ShowDialog(x, y, w, h, caption);
    // An error's box is no question: stderr has the error, the box closes at once.
    if (std::exchange(errorBox_, false)) return;
    asked = true;
    PushQuit(0);  // a close request while the dialog waits ends the program
  }
  void ErrorReported(const std::string& title, const std::string& message, bool boxShown) override {
    HeadlessBackend::ErrorReported(title, message, boxShown);
    errorBox_ = boxShown;
  }

 private:
  bool errorBox_ = false;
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

// Hours, minutes and seconds: "1:05:09", or "5:09" under an hour.
std::string Duration(double seconds) {
  if (!(seconds >= 0 && seconds < 1e9)) return "?";
  const long long total = std::llround(seconds);
  char text[40];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

// The progress line on stderr while a batch run goes on, when stderr is a terminal: redrawn
// in place a few times a second, ended with a line break so that what follows starts afresh.
class Progress {
 public:
  explicit Progress(double totalDays)
      : total_(totalDays), shown_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ~Progress() { End(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(double doneDays) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (open_ && now < next_) return;
    next_ = now + std::chrono::milliseconds(250);
    Draw(doneDays, now);
  }
  // All days done: the last line states how long the run took.
  void Finish() {
    if (!shown_) return;
    Draw(total_, Clock::now());
    End();
  }
  // Leaves the line as it stands (an interrupted run).
  void End() {
    if (!open_) return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    open_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(double doneDays, Clock::time_point now) {
    winsize size{};
    const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Back to the line's start, the line, the rest of the old one erased.
    const std::string line = "\r" + ProgressLine(doneDays, total_, seconds, columns) + "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    open_ = true;
  }

  double total_;
  bool shown_;
  bool open_ = false;
  Clock::time_point start_, next_;
};

// Steps computed between two looks at the message loop when nothing is drawn: the loop then
// costs nothing, and a quit request still ends the run within a few milliseconds.
constexpr int kComputedStepsPerTick = 4096;

void BatchStep(Simulation& s, kernel::Kernel& k, Progress& progress) {
  // Without a film nobody sees the picture: the steps are computed, not drawn.
  const bool drawn = !s.options.recordFile.empty();
  const int steps = drawn ? 1 : kComputedStepsPerTick;
  for (int i = 0; i < steps; ++i) {
    if (interruption) kernel::TerminateProgram();
    if (drawn)
      RunStep(s, k);
    else
      ComputeStep(s, k);
    if (!k.Started) return;
    // The log lost a row (the error is on stderr already): hours more would give a result
    // without its data.
    if (EventLogFailed(s.log)) {
      progress.End();
      kernel::TerminateProgram();
    }
    // The last step ends at the days exactly; the sum of many steps may fall a rounding error
    // short of them.
    if (std::fabs(s.model.SimTime) >= s.options.days * (1 - 1e-9)) {
      progress.Finish();
      kernel::TerminateProgram();
    }
  }
  progress.Update(std::fabs(s.model.SimTime));
}

}  // namespace

std::string ProgressLine(double done, double total, double seconds, int columns) {
  if (!(total > 0)) total = 0;
  done = std::isfinite(done) ? std::clamp(done, 0.0, total) : 0.0;
  const double fraction = total > 0 ? done / total : 1.0;
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d %%", static_cast<int>(std::floor(fraction * 100)));
  // Whole days as whole numbers ("1000000", not "1e+06"); --days keeps them below 2^53.
  const std::string totalText = total == std::floor(total) && total < 1e15
                                    ? std::to_string(static_cast<long long>(total))
                                    : kernel::ShortestReal(total);
  std::string text = std::string(percent) + "  " +
                     kernel::TrArgs("%1 von %2 Tagen",
                                    {std::to_string(static_cast<long long>(std::floor(done))), totalText});
  const double rate = seconds > 0 ? done / seconds : 0;
  if (rate > 0 && std::isfinite(rate)) {
    text += ", " + kernel::TrArgs("%1 Tage/s", {rate < 10 ? kernel::FormatReal(rate, 0.1)
                                                           : std::to_string(std::llround(rate))});
    text += ", " + (done >= total ? kernel::TrArgs("Dauer %1", {Duration(seconds)})
                                  : kernel::TrArgs("noch %1", {Duration((total - done) / rate)}));
  }
  // The last column is left free: a line that fills it makes some terminals wrap.
  const int room = std::max(columns, 1) - 1;
  // The bar keeps its width through a run: it leaves room for the run's longest line,
  // "100 %  N von N Tagen, 99999 Tage/s, Dauer 9:99:99".
  constexpr int kFixedText = sizeof("100 %   von  Tagen, 99999 Tage/s, Dauer 9:99:99") - 1;
  const int longest = kFixedText + 2 * static_cast<int>(totalText.size());
  const int barWidth = std::min(room - longest - 3, 40);
  if (barWidth >= 10) {
    const int filled = static_cast<int>(std::floor(fraction * barWidth));
    text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(barWidth - filled), '-') + "] " + text;
  }
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
  return text;
}

int ReportMeasurement(const Simulation& s, const kernel::Kernel& k, const std::string& plotFile,
                      bool resultLine) {
  const std::string line = kernel::Cp1252ToUtf8(ResultLine(s.measure, s.model.LightSpeed)) + "\n";
  if (resultLine) std::fputs(line.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Io: %s\n", kernel::Tr("Das Ergebnis kann nicht ausgegeben werden"));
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
  // The marks are read first: a file that is no protocol costs no run.
  std::vector<FileMark> marks;
  if (!batchOptions.marksFile.empty()) {
    std::string error;
    if (!ReadMarksFile(batchOptions.marksFile, marks, error)) {
      std::fprintf(stderr, "Io: %s\n", kernel::Cp1252ToUtf8(error).c_str());
      return kExitFailure;
    }
  }
  BatchBackend backend(batchOptions.width, batchOptions.height);
  backend.exePath = exePath;
  backend.quitWhenScriptDone = false;
  backend.timeLimitMicros = std::numeric_limits<std::int64_t>::max() / 4;
  ResetSimulationState(s, {batchOptions.parameterFile});
  s.options = batchOptions;
  const Options& options = s.options;
  int status = 0;
  {
    Progress progress(options.days);
    InterruptionHandlers handlers;
    status = kernel::RunApplication(k, backend, [&s, &k] { StartRun(s, k); },
                                    [&s, &k, &progress] { BatchStep(s, k, progress); });
  }
  if (interruption) {
    const bool filmKept =
        !options.recordFile.empty() && k.recorder.finished == options.recordFile;
    std::fprintf(stderr, "Io: %s\n",
                 filmKept ? kernel::Tr("Stapellauf abgebrochen; die Aufnahme ist bis hierher gespeichert")
                          : kernel::Tr("Stapellauf abgebrochen"));
    return 128 + interruption;
  }
  if (backend.asked) {
    std::fprintf(stderr, "Io: %s\n",
                 kernel::Tr("Die Parameterdatei beantwortet die Fragen nicht; ein Stapellauf "
                            "(--batch) kann nicht fragen"));
    return kExitUsage;
  }
  // --record: the run is not a success without its film (the error is on stderr already).
  if (status == kExitOk && !options.recordFile.empty() &&
      k.recorder.finished != options.recordFile)
    return kExitFailure;
  // The log lost rows: the run stopped there and is no success.
  if (status == kExitOk && EventLogFailed(s.log)) return kExitFailure;
  if (status == kExitOk && !options.marksFile.empty()) {
    // Their line after the run's own, their page in the plot.
    const std::string plotFile = options.plotFile;
    status = ReportMeasurement(s, k, "");
    if (status == kExitOk && !ReportMarks(s, marks)) {
      std::fprintf(stderr, "Io: %s\n", kernel::Tr("Das Ergebnis kann nicht ausgegeben werden"));
      status = kExitFailure;
    }
    if (status == kExitOk && !plotFile.empty()) status = ReportMeasurement(s, k, plotFile, false);
  } else if (status == kExitOk) {
    status = ReportMeasurement(s, k, batchOptions.plotFile);
  }
  return status;
}

}  // namespace sim
