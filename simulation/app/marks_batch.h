// A batch run's --marks FILE: a class's protocols checked against the run's eclipses.
#pragma once

#include <string>
#include <vector>

#include "simulation/physics/marks.h"
#include "simulation/run/simulation.h"

namespace sim {

// A mark read from a file, with the line it stands on.
struct FileMark {
  Mark mark;
  int line = 0;
};

// Reads any CSV whose header names the columns kind (eclipse_start or eclipse_end) and t_marked
// (days); other columns are left alone. False with a German error (Windows-1252) naming the
// file and line when it cannot be read or a row is not a mark.
bool ReadMarksFile(const std::string& path, std::vector<FileMark>& marks, std::string& error);

// After the run: matches the marks to its eclipses, makes them the run's marks (so that the
// plot shows their page) and prints "Aus N Beobachtungen: cSim = c/F ± E", then a line for
// each mark that meets no eclipse. False when stdout fails.
bool ReportMarks(Simulation& s, const std::vector<FileMark>& marks);

}  // namespace sim
