// Io's eclipses and occultations as the Earth sees them, and the light speed measured from them.
// Pure functions over the model's constants and its reduced light speed; nothing is drawn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simulation/physics/geometry.h"

namespace sim {

// Eclipses: the perceived Io's angle from the anti-Sun direction crosses -/+ShadowHalfAngle.
// Occultations: its angle from the line of sight crosses -/+ShadowHalfAngle.
enum class EventKind { EclipseStart, EclipseEnd, OccultationStart, OccultationEnd };

// "eclipse_start", "eclipse_end", "occultation_start", "occultation_end".
const char* EventKindName(EventKind kind);
bool IsEclipse(EventKind kind);


struct IoEvent {
  EventKind kind = EventKind::EclipseStart;
  int moon = kIo;          // whose event: an index into the model's moons
  std::int64_t n = 0;      // Io's revolution in which the light left it
  double tObserved = 0;    // days, when the Earth sees it
  double tEmitted = 0;     // days, tObserved - delay
  double distance = 0;     // AU, Earth to Jupiter at tObserved
  double delay = 0;        // days, distance / LightSpeed
  // Whether the Earth can see it: an eclipse's start or end while the moon is behind Jupiter's
  // disc, or an occultation's while it is in the shadow, cannot be seen.
  bool visible = true;
};

// In the order the observer meets them: by observed time, backwards when time runs back;
// events seen at the same moment keep the order they were found in.
void SortAsMet(std::vector<IoEvent>& events, bool forward);

// The Earth-Jupiter distance at time t (both bodies at t), in AU.
double EarthJupiterDistance(const Orbits& o, double t);

// Events observed between tFrom (included) and tTo (excluded), in the order a run from tFrom to
// tTo meets them (descending times when tTo < tFrom), for the model's constants and the
// reduced light speed, for every moon of the model, however long the span up to kMaxSearchSpan
// (its samples are taken one cell at a time). Times beyond kMaxSearchTime and longer spans give
// no events: such a step holds hundreds of thousands of events, and searching it would hold up
// the run for seconds.
std::vector<IoEvent> FindEvents(const Orbits& o, double lightSpeed, double tFrom, double tTo);
// Whether FindEvents searches that span (false where it gives no events by the limits below).
bool SearchesSpan(const Orbits& o, double lightSpeed, double tFrom, double tTo);
constexpr double kMaxSearchTime = 1e9;  // days
constexpr double kMaxSearchSpan = 1 << 16;  // days, 179 years
// And at most this many samples: where the light is so slow that they crowd, a step takes fewer
// days.
constexpr double kMaxSearchSamples = 1 << 18;
// The precision of every event time, in days (plus a few ulps of the time itself).
constexpr double kRootTolerance = 1e-11;

// Why a fit gives no measurement; the presentation words it.
enum class NoMeasurement {
  None,
  TooFewEclipses,     // fewer than 3 eclipses of different revolutions
  DistanceUnchanged,  // the Earth-Jupiter distance did not change enough
  TimesUnusable,      // the times give no finite result
};

// Least squares t_observed = T0(kind) + n * P + distance * k over the eclipse events.
struct Measurement {
  bool valid = false;
  int eclipses = 0;      // eclipses: distinct revolutions n with a start or an end seen
  int timings = 0;       // eclipse events used
  double t0Start = 0, t0End = 0;  // days; 0 for a kind without events
  double period = 0;     // P, days
  double k = 0;          // days per AU: 1 / measured light speed
  double lightSpeed = 0; // AU/day
  double factor = 0;     // the unreduced light speed * k
  NoMeasurement reason = NoMeasurement::None;  // when not valid
};

// The same fit taken one event at a time, in constant memory: counts, means and co-moments per
// kind, updated so that long runs keep their digits.
class EclipseFit {
 public:
  EclipseFit() = default;
  explicit EclipseFit(int moon) : moon_(moon) {}
  void Add(const IoEvent& e);  // other than the moon's eclipses are ignored
  Measurement Result() const;
  int Count() const { return count_; }

 private:
  struct Group {
    double count = 0, n = 0, d = 0, t = 0;        // means of n, distance, time
    double nn = 0, nd = 0, dd = 0, nt = 0, dt = 0;  // co-moments about the means
  };
  int moon_ = kIo;
  Group groups_[2];
  int count_ = 0;
  // The revolutions seen, as runs of consecutive n (first -> last): few runs however long.
  std::map<std::int64_t, std::int64_t> revolutions_;
  int eclipses_ = 0;
  bool haveFirst_ = false;
  std::int64_t firstN_ = 0;
  double firstT_ = 0;
  std::int64_t distinct_[3] = {0, 0, 0};
  int distinctCount_ = 0;
};

Measurement MeasureLightSpeed(const std::vector<IoEvent>& events);

// The spans of observed time a run has searched, as disjoint intervals. The search is exact,
// so an event found again inside them (after running backwards and forwards) is one met before:
// same kind, same n, same observed time.
class SearchedSpans {
 public:
  void Add(double a, double b);
  bool Contains(double t) const;
  std::size_t Count() const { return spans_.size(); }

 private:
  std::map<double, double> spans_;  // start -> end
};

}  // namespace sim
