// The command line: options parsed into one struct before any window opens.
#pragma once

#include <span>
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

// An option's file that the run writes: where the call holds it, and what is said when it is the
// parameter file or cannot be written (%1 the file, or why).
struct OutputFile {
  std::string Options::*path = nullptr;
  const char* isParameterFile = nullptr;
  const char* cannotWrite = nullptr;
  bool gif = false;  // written by the GIF writer at the end; the log is made before the run
};

// The options, each once: the parse, --help's option lines and the checks of the files are made
// from this table; tests/cli_options_test.cpp holds README.md and the manual pages to it.
struct OptionSpec {
  enum class Batch { Either, Only, Never };
  const char* name;
  const char* alias;     // a short name, or ""
  const char* arg;       // the value's name in --help; nullptr: the option takes no value
  const char* help;      // what it does; a line break continues it in --help's column
  Batch batch;
  const char* batchValue;  // Batch::Never: the value a batch run has anyway, which it accepts
  // Checks the value and takes it into the call: an error (UTF-8), or empty.
  std::string (*take)(const std::string& value, ParsedCommandLine& call);
  OutputFile output = {};
};

// The options in the order --help gives them.
std::span<const OptionSpec> OptionTable();
// An option as --help heads its line: "-h, --help", "--log DATEI.csv" (in the language in force).
std::string OptionHeading(const OptionSpec& option);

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
