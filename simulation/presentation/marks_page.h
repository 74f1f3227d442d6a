// The measurement screen's second page (key "w"): the student's marks, their fit beside the
// exact result, and a table of the marks with their errors.
#pragma once

#include <string>
#include <vector>

#include "kernel/drawing/surface.h"
#include "simulation/physics/marks.h"
#include "simulation/presentation/measure.h"

namespace sim {

// "Ihre Messung: cSim = c/F ± E (aus N Beobachtungen)", or how many more marks it needs.
std::string OwnResultLine(const MarksFit& fit);
// "Aus N Beobachtungen: cSim = c/F ± E" (a batch run's --marks), or how many more it needs.
std::string MarksResultLine(const MarksFit& fit);

// Draws the page over the whole surface. `prompt`: with the hint which keys do what.
void DrawMarksPage(kernel::Surface& s, const std::vector<MatchedMark>& marks, const MarksFit& fit,
                   const MeasureState& measure, const ModelConstants& constants, double lightSpeed,
                   bool prompt);

}  // namespace sim
