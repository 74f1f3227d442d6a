// The start of every run: one-time initialisation, parameter file, questions, frame.
#pragma once

#include <string>
#include <vector>

#include "kernel/backend/backend.h"
#include "simulation/app/cli.h"

namespace sim {

struct SetupState {
  bool ProgramInitialised = false;
  bool ParamsFromFile = false;
  std::string ProgramFolder;
  std::string ProgramBaseName;
  std::string FactorText = "1";
  char AnswerTelescopeOnly = 'n';
  char AnswerShowTrue = 'j';
  char AnswerShowPerceived = 'j';
  char AnswerInertial = 'n';
  std::vector<std::string> args;  // command-line arguments after the program path
};

extern SetupState setup;

void StartRun();
void InitProgram();
// The parameter file: in the program's folder, as given, then in the installed data folder.
// Empty when it is in none of them.
std::string FindParameterFile(const std::string& name);
// The same for a program in programFolder (with its trailing "/").
std::string FindParameterFileFrom(const std::string& programFolder, const std::string& name);
void ReadParameterFile();
void ShowInfoFile();

// Resets the simulation's state (model, scene, run, set-up) for a fresh program run with
// these command-line arguments.
void ResetSimulationState(const std::vector<std::string>& args);

// The whole program on a backend: module start, windows, graphics, hooks, message loop.
// Returns the exit status.
int RunProgram(kernel::Backend& backend, const std::vector<std::string>& args);
// The same with the parsed command line (its parameter file and options).
int RunProgramWithOptions(kernel::Backend& backend, const Options& programOptions);

}  // namespace sim
