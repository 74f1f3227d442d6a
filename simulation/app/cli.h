// The command line: options parsed into one struct before any window opens.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct Options {
  std::string parameterFile;        // the first argument not starting with '-'; empty: none
  bool batch = false;               // --batch: no window, a run of --days days
  double days = 0;                  // --days N, > 0
  int width = 1280, height = 1024;  // --size WxH of the batch run's screen
  std::string logFile;              // --log FILE.csv: every event as a CSV row
  std::string plotFile;             // --plot FILE.gif: the measurement screen after a batch run
  std::string recordFile;           // --record FILE.gif: a batch run as an animated GIF
};

// The options of the program run under way (reset with the simulation's state).
extern Options options;

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  Options options;
  std::string error;  // Action::Error: one German line (UTF-8), without the program name
};

// Parses the arguments after the program path. Never throws for any input.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The texts printed for --help and --version (UTF-8).
std::string UsageText();
std::string VersionText();

// The size limits of --size, per side.
constexpr int kMinBatchSide = 16;
constexpr int kMaxBatchSide = 8192;
// The measurement screen saved by --plot, as large as a snapshot may be.
constexpr int kMaxPlotWidth = 1280;
constexpr int kMaxPlotHeight = 1024;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace sim
