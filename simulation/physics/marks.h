// A student's marks: the moments they noted Io vanish or reappear, each matched to the eclipse
// it meant, and the light speed fitted through them alone. Pure functions; nothing is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simulation/physics/events.h"
#include "simulation/physics/geometry.h"

namespace sim {

struct Mark {
  EventKind kind = EventKind::EclipseStart;  // eclipse_start: Io vanished; eclipse_end: it came back
  double tMarked = 0;                        // days, as noted
};

struct MatchedMark {
  Mark mark;
  std::optional<IoEvent> event;  // the eclipse it meant; none: a stray mark
  // Minutes the mark came after the eclipse (negative: before it); 0 for a stray mark.
  double ErrorMinutes() const { return event ? (mark.tMarked - event->tObserved) * 1440 : 0; }
};

// A mark further than this share of Io's period from every eclipse of its kind meant none.
constexpr double kMarkWindow = 0.1;
// Io's period in the real sky, days.
constexpr double kSkyIoPeriod = 1.769137786;

// The Io eclipse of the mark's kind nearest to it within the window, for the model's orbits and
// reduced light speed; in the real sky (times days after Julian day skyEpoch, TT) for light
// speed c.
std::optional<IoEvent> MatchMark(const Orbits& orbits, double lightSpeed, const Mark& mark);
std::optional<IoEvent> MatchSkyMark(double c, double skyEpoch, const Mark& mark);

// The fit through the matched marks: t = T0(kind) + n P + k D in the model; in the real sky the
// light's share t - t(Jupiter) = a(kind) + k D. Its standard errors from the residuals.
struct MarksFit {
  bool valid = false;
  int used = 0;       // matched marks in the fit
  int needed = 0;     // when not valid: how many more matched marks it takes
  double k = 0, kError = 0;            // days per AU
  double factor = 0, factorError = 0;  // the unreduced light speed's share: c/factor
  double t0[2] = {0, 0};  // T0 (or a) of starts and ends; 0 for a kind without marks
  double period = 0;      // P (model only)
};

// `c` is the unreduced light speed (AU/day) the factor is taken of.
MarksFit FitMarks(const std::vector<MatchedMark>& marks, bool sky, double c);

}  // namespace sim
