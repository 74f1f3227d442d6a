// The command line: options parsed into one struct before any window opens.
#pragma once

#include <string>
#include <vector>

#include "simulation/run/simulation.h"

namespace sim {

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  Options options;
  std::string error;  // Action::Error: one German line (UTF-8), without the program name
};

// Parses the arguments after the program path. Never throws for any input.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The value of a well-formed --lang among the arguments, else empty: looked for before the
// parse, so that the parse's own errors are worded in that language too.
std::string LanguageOption(const std::vector<std::string>& args);

// Checks the files a parsed call names before anything is created or run: no output is a
// folder, the parameter file (as found, empty if none) or another output, and each GIF can be
// written where it is to go. Leaves no file behind. One German line (UTF-8) when one fails,
// else empty.
std::string CheckFiles(const Options& options, const std::string& parameterFile);

// The texts printed for --help and --version (UTF-8).
std::string UsageText();
std::string VersionText();

// The size limits of --size, per side.
constexpr int kMinBatchSide = 16;
constexpr int kMaxBatchSide = 8192;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace sim
