// A run without a window: the same program on the headless backend, answered by the
// parameter file, for a given number of simulated days.
#pragma once

#include <string>

#include "simulation/app/cli.h"

namespace sim {

// Runs the batch the options describe; exePath is the running executable's full path (the
// parameter file is looked for beside it). Returns the exit status.
int RunBatch(const Options& batchOptions, const std::string& exePath);

}  // namespace sim
