// A run without a window: the same program on the headless backend, answered by the
// parameter file, for a given number of simulated days.
#pragma once

#include <string>

#include "kernel/window/fenstergraf.h"
#include "simulation/app/cli.h"
#include "simulation/run/simulation.h"

namespace sim {

// Runs the batch the options describe with s as its simulation (its event log open or not)
// and k as its kernel; exePath is the running executable's full path (the parameter file is
// looked for beside it). Returns the exit status.
int RunBatch(Simulation& s, kernel::Kernel& k, const Options& batchOptions,
             const std::string& exePath);

// The end of a batch run: the result line (or why there is none) on stdout, the measurement
// screen saved to plotFile when one is named. Returns the exit status (1: the plot could not be
// written, with a German line on stderr). Without `resultLine` only the plot.
int ReportMeasurement(const Simulation& s, const kernel::Kernel& k, const std::string& plotFile,
                      bool resultLine = true);

// The progress line a batch run shows on a terminal: `done` of `total` days after `seconds`,
// fitted into `columns` characters (UTF-8, without line end). A bar when there is room, the
// rate and the time left once a rate is known; at the end the time the run took.
std::string ProgressLine(double done, double total, double seconds, int columns);

}  // namespace sim
