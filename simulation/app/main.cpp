#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/executable.h"
#include "base/translate.h"
#include "kernel/backend/backend.h"
#include "kernel/backend/platform.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/window/message_box.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/app/setup.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/simulation.h"

namespace {

std::string OwnPath(const char* argv0) {
  const std::string path = kernel::ExecutableFile();
  return path.empty() ? std::string(argv0 ? argv0 : "Io") : path;
}

// Our messages are Windows-1252, a library's may be UTF-8 already; the terminal wants UTF-8.
std::string Utf8(const char* message) {
  return kernel::IsValidUtf8(message) ? std::string(message) : kernel::Cp1252ToUtf8(message);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --lang is the language of every text from here on, the command line's errors included:
  // the texts read LANGUAGE where they are shown, so nothing else keeps the choice.
  const std::string code = sim::LanguageOption(args);
  if (!code.empty()) {
    ::setenv("LANGUAGE", code.c_str(), 1);
    // A language without a catalogue is German, as from the environment; asked for by name,
    // it is worth a word.
    if (!kernel::MatchLanguage(code).german && kernel::Language().empty()) {
      std::fprintf(stderr, "Io: %s\n",
                   kernel::TrArgs("Keine \u00DCbersetzung f\u00FCr \u201E%1\u201C: die Texte bleiben deutsch",
                                  {code})
                       .c_str());
    }
  }
  const sim::ParsedCommandLine cmd = sim::ParseCommandLine(args);
  switch (cmd.action) {
    case sim::ParsedCommandLine::Action::Help:
      std::fputs(sim::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? sim::kExitOk : sim::kExitFailure;
    case sim::ParsedCommandLine::Action::Version:
      std::fputs(sim::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? sim::kExitOk : sim::kExitFailure;
    case sim::ParsedCommandLine::Action::Error:
      std::fprintf(stderr, "Io: %s\n%s\n", cmd.error.c_str(),
                   kernel::Tr("\u201EIo --help\u201C zeigt alle Optionen."));
      return sim::kExitUsage;
    case sim::ParsedCommandLine::Action::Run:
      break;
  }
  const std::string exe = OwnPath(argc > 0 ? argv[0] : nullptr);
  const std::string programFolder = exe.substr(0, exe.rfind('/') + 1);
  // Every file the call names is checked before anything is made, so a typo costs no window,
  // no run and no batch run that fails at its end.
  const std::string fileError = sim::CheckFiles(
      cmd.options, sim::FindParameterFileFrom(programFolder, cmd.options.parameterFile));
  if (!fileError.empty()) {
    std::fprintf(stderr, "Io: %s\n", fileError.c_str());
    return sim::kExitUsage;
  }
  sim::Simulation simulation;
  // The log is created only for a call that runs: a batch run whose file does not answer the
  // questions is refused by the run, which says why, and leaves no empty log behind.
  const bool runs = !cmd.options.batch ||
                    sim::ParameterFileAnswers(programFolder, cmd.options.parameterFile);
  if (!cmd.options.logFile.empty() && runs) {
    std::string error;
    if (!sim::OpenEventLog(simulation.log, cmd.options.logFile, error,
                           !cmd.options.skyDate.empty())) {
      std::fprintf(stderr, "Io: %s\n", kernel::Cp1252ToUtf8(error).c_str());
      return sim::kExitUsage;
    }
  }
  try {
    if (cmd.options.batch) {
      kernel::Kernel kernel;
      return sim::RunBatch(simulation, kernel, cmd.options, exe);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n", Utf8(e.what()).c_str());
    return sim::kExitFailure;
  }
  std::unique_ptr<kernel::Backend> backend;
  try {
    backend = kernel::Backends().front().create({cmd.options.scale});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n",
                 kernel::TrArgs("%1 (DISPLAY oder WAYLAND_DISPLAY pr\u00FCfen; ohne Fenster rechnet "
                                "Io mit --batch)",
                                {Utf8(e.what())})
                     .c_str());
    return sim::kExitFailure;
  }
  try {
    kernel::Kernel kernel;
    return sim::RunProgramWithOptions(simulation, kernel, *backend, cmd.options);
  } catch (const std::exception& e) {
    const std::string message = Utf8(e.what());
    std::fprintf(stderr, "Io: %s\n", message.c_str());
    // Started from a menu, nobody sees stderr.
    try {
      kernel::ShowMessageBox(*backend, "Io", kernel::Utf8ToCp1252(message));
    } catch (const kernel::ProgramTerminated&) {
    } catch (const std::exception&) {
      // No window for the box either: the line on stderr stands alone.
    }
    return sim::kExitFailure;
  }
}
