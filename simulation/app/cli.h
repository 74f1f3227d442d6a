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
