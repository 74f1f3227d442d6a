// The start of every run: one-time initialisation, parameter file, questions, frame.
#pragma once

#include <string>
#include <vector>

#include "kernel/backend/backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/run/simulation.h"

namespace sim {


void StartRun(Simulation& s, kernel::Kernel& k);
void InitProgram(Simulation& s, kernel::Kernel& k);
// The parameter file. A name with a folder part ("./x.par", "dir/x.par", "/abs/x.par") is
// taken as given; a bare name is looked for in the program's folder, then the current folder,
// then the installed data folder. Empty when there is nothing by that name.
std::string FindParameterFile(const Simulation& s, const std::string& name);
// The same for a program in programFolder (with its trailing "/").
std::string FindParameterFileFrom(const std::string& programFolder, const std::string& name);
void ReadParameterFile(Simulation& s);
// Whether that file is found and answers every question of the first run (nothing is shown).
bool ParameterFileAnswers(const std::string& programFolder, const std::string& name);
void ShowInfoFile(Simulation& s, kernel::Kernel& k);

// Resets the simulation's state (model, scene, run, measurement, set-up, options) for a fresh
// program run with these command-line arguments. The event log stays open.
void ResetSimulationState(Simulation& s, const std::vector<std::string>& args);

// The whole program on a backend: module start, windows, graphics, hooks, message loop, with
// s and k as its simulation and kernel. Returns the exit status.
int RunProgram(Simulation& s, kernel::Kernel& k, kernel::Backend& backend,
               const std::vector<std::string>& args);
// The same with the parsed command line (its parameter file and options).
int RunProgramWithOptions(Simulation& s, kernel::Kernel& k, kernel::Backend& backend,
                          const Options& programOptions);
// A whole program with a simulation and a kernel of its own.
int RunProgram(kernel::Backend& backend, const std::vector<std::string>& args);

}  // namespace sim
