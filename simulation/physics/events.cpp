// Io's eclipses and occultations as the Earth sees them, and the light speed measured from them.
#include "simulation/physics/events.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include "simulation/physics/constants.h"
#include "simulation/physics/roots.h"

namespace sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kMinDistance = kJupiterOrbit - kEarthOrbit;
// The largest change of an angle between two samples: small enough that the line-of-sight
// angle unwraps safely and that the rates of two samples show every turn of the motion.
constexpr double kMaxAngleStep = 2.0;

struct Search {
  const Orbits& orbits;
  double lightSpeed;
};

Geometry See(const Search& k, double t) { return BodiesSeen(k.orbits, t, k.lightSpeed); }

// A moon's occultation angle, unwrapped against a reference direction of the line of sight.
double OccultAngle(const Geometry& g, int moon, double sightReference) {
  return g.moons[moon].angle -
         (sightReference + std::remainder(g.sightLine - sightReference, kTwoPi));
}

// Calls found(level, kind index 0 for -halfAngle, 1 for +halfAngle) for every level
// 2 pi m -/+ halfAngle that the value passes from `from` to `to`. A level equal to `from` counts,
// one equal to `to` does not: of two cells that share an end, exactly one has it.
template <class Found>
void LevelsPassed(double from, double to, double halfAngle, Found found) {
  if (!(from != to)) return;
  const double lo = std::min(from, to), hi = std::max(from, to);
  for (int side = 0; side < 2; ++side) {
    const double offset = side == 0 ? -halfAngle : halfAngle;
    const double first = std::floor((lo - offset) / kTwoPi) - 1;
    const double last = std::ceil((hi - offset) / kTwoPi) + 1;
    for (double m = first; m <= last; ++m) {
      const double level = kTwoPi * m + offset;
      const bool passed = to > from ? (level >= from && level < to) : (level <= from && level > to);
      if (passed) found(level, side);
    }
  }
}

IoEvent MakeEvent(const Search& k, int moon, EventKind kind, double t) {
  const Geometry g = See(k, t);
  IoEvent e;
  e.kind = kind;
  e.moon = moon;
  e.tObserved = t;
  e.distance = g.distance;
  e.delay = g.distance / k.lightSpeed;
  e.tEmitted = t - e.delay;
  const double synodic = k.orbits.Moons[moon].Omega - k.orbits.OmegaJupiter;
  e.n = static_cast<std::int64_t>(std::llround(synodic * e.tEmitted / kTwoPi));
  // The other phenomenon at the same moment: behind the disc for an eclipse, in the shadow for
  // an occultation.
  const double other = IsEclipse(kind) ? OccultAngle(g, moon, g.sightLine) : g.moons[moon].shadow;
  e.visible = !(std::fabs(std::remainder(other, kTwoPi)) < k.orbits.Moons[moon].ShadowHalfAngle);
  return e;
}

// The events between two neighbouring samples p (met first) and q, of one angle of one moon:
// value(g) its angle, rate(g) how fast it turns. Where the angle turns back between the samples,
// the cell is cut at the turn so that each part passes a level at most once.
template <class Value, class Rate>
void SearchAngle(const Search& k, int moon, const Geometry& p, const Geometry& q, Value value,
                 Rate rate, EventKind startKind, EventKind endKind, std::vector<IoEvent>& out) {
  const double halfAngle = k.orbits.Moons[moon].ShadowHalfAngle;
  auto levels = [&](const Geometry& a, const Geometry& b) {
    const double va = value(a), vb = value(b);
    LevelsPassed(va, vb, halfAngle, [&](double level, int side) {
      auto f = [&](double t) {
        const Geometry g = See(k, t);
        return ValueAndSlope(value(g) - level, rate(g));
      };
      const double lo = std::min(a.t, b.t), hi = std::max(a.t, b.t);
      const double t = a.t < b.t ? FindRoot(f, a.t, b.t, va - level, vb - level, kRootTolerance)
                                 : FindRoot(f, b.t, a.t, vb - level, va - level, kRootTolerance);
      out.push_back(MakeEvent(k, moon, side == 0 ? startKind : endKind, std::clamp(t, lo, hi)));
    });
  };
  const double rp = rate(p), rq = rate(q);
  if ((rp > 0 && rq < 0) || (rp < 0 && rq > 0)) {
    auto f = [&](double t) { return rate(See(k, t)); };
    const double turn = p.t < q.t ? FindRoot(f, p.t, q.t, rp, rq, kRootTolerance)
                                  : FindRoot(f, q.t, p.t, rq, rp, kRootTolerance);
    const Geometry m = See(k, turn);
    levels(p, m);
    levels(m, q);
  } else {
    levels(p, q);
  }
}

void SearchCell(const Search& k, const Geometry& p, const Geometry& q, std::vector<IoEvent>& out) {
  for (int moon = 0; moon < k.orbits.MoonCount; ++moon) {
    SearchAngle(
        k, moon, p, q, [moon](const Geometry& g) { return g.moons[moon].shadow; },
        [moon](const Geometry& g) { return g.moons[moon].shadowRate; }, EventKind::EclipseStart,
        EventKind::EclipseEnd, out);
    const double reference = p.sightLine;
    SearchAngle(
        k, moon, p, q, [moon, reference](const Geometry& g) { return OccultAngle(g, moon, reference); },
        [moon](const Geometry& g) { return g.moons[moon].occultRate; },
        EventKind::OccultationStart, EventKind::OccultationEnd, out);
  }
}

}  // namespace

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::EclipseStart: return "eclipse_start";
    case EventKind::EclipseEnd: return "eclipse_end";
    case EventKind::OccultationStart: return "occultation_start";
    case EventKind::OccultationEnd: return "occultation_end";
  }
  return "";
}

bool IsEclipse(EventKind kind) {
  return kind == EventKind::EclipseStart || kind == EventKind::EclipseEnd;
}

double EarthJupiterDistance(const Orbits& o, double t) { return BodiesAt(o, t, t, false).distance; }

namespace {

// The sample spacing of a search from tFrom to tTo, or 0 where the span gives no events.
double SearchSpacing(const Search& k, double tFrom, double tTo) {
  if (!(tFrom != tTo) || !std::isfinite(tFrom) || !std::isfinite(tTo)) return 0;
  if (std::fabs(tFrom) > kMaxSearchTime || std::fabs(tTo) > kMaxSearchTime) return 0;
  if (std::fabs(tTo - tFrom) > kMaxSearchSpan) return 0;
  if (!std::isfinite(k.lightSpeed) || k.lightSpeed == 0) return 0;
  // The fastest moon sets the pace.
  double omegaMoon = 0;
  for (int i = 0; i < k.orbits.MoonCount; ++i) omegaMoon = std::max(omegaMoon, k.orbits.Moons[i].Omega);
  if (!(omegaMoon > 0)) return 0;

  // The fastest any of the angles can turn: the Earth-Jupiter distance changes by at most the
  // two orbital speeds, which stretches or compresses the perceived time by that over c.
  const Orbits& o = k.orbits;
  const double maxRate = o.OmegaEarth * kEarthOrbit + o.OmegaJupiter * kJupiterOrbit;
  const double stretch = 1 + maxRate / std::fabs(k.lightSpeed);
  const double angleRate = omegaMoon * stretch +
      (o.OmegaEarth * kEarthOrbit + o.OmegaJupiter * kJupiterOrbit * stretch) / kMinDistance;
  const double h = kMaxAngleStep / angleRate;
  if (!(h > 0) || std::fabs(tTo - tFrom) / h > kMaxSearchSamples) return 0;
  return h;
}

}  // namespace

bool SearchesSpan(const Orbits& o, double lightSpeed, double tFrom, double tTo) {
  return SearchSpacing({o, lightSpeed}, tFrom, tTo) > 0;
}

std::vector<IoEvent> FindEvents(const Orbits& o, double lightSpeed, double tFrom, double tTo) {
  std::vector<IoEvent> events;
  const Search k{o, lightSpeed};
  const double h = SearchSpacing(k, tFrom, tTo);
  if (h == 0) return events;

  // Samples on a grid of fixed times (the same for every step size), plus both ends.
  const bool forward = tTo > tFrom;
  Geometry prev = See(k, tFrom);
  double m = forward ? std::floor(tFrom / h) + 1 : std::ceil(tFrom / h) - 1;
  for (;;) {
    const double g = m * h;
    const bool inside = forward ? g < tTo : g > tTo;
    const Geometry next = See(k, inside ? g : tTo);
    SearchCell(k, prev, next, events);
    if (!inside) break;
    prev = next;
    m += forward ? 1 : -1;
  }

  SortAsMet(events, forward);
  return events;
}

void SortAsMet(std::vector<IoEvent>& events, bool forward) {
  if (forward)
    std::stable_sort(events.begin(), events.end(),
                     [](const IoEvent& a, const IoEvent& b) { return a.tObserved < b.tObserved; });
  else
    std::stable_sort(events.begin(), events.end(),
                     [](const IoEvent& a, const IoEvent& b) { return a.tObserved > b.tObserved; });
}

void EclipseFit::Add(const IoEvent& e) {
  if (!IsEclipse(e.kind) || e.moon != moon_) return;
  if (!haveFirst_) {
    haveFirst_ = true;
    firstN_ = e.n;
    firstT_ = e.tObserved;
  }
  ++count_;
  // A start and its end, or one eclipse seen again while the perceived Io runs back, are one.
  auto after = revolutions_.upper_bound(e.n);
  auto before = after == revolutions_.begin() ? revolutions_.end() : std::prev(after);
  if (before == revolutions_.end() || before->second < e.n) {
    ++eclipses_;
    const bool joinsBefore = before != revolutions_.end() && before->second == e.n - 1;
    const bool joinsAfter = after != revolutions_.end() && after->first == e.n + 1;
    if (joinsBefore && joinsAfter) {
      before->second = after->second;
      revolutions_.erase(after);
    } else if (joinsBefore) {
      before->second = e.n;
    } else if (joinsAfter) {
      const std::int64_t last = after->second;
      revolutions_.erase(after);
      revolutions_.emplace(e.n, last);
    } else {
      revolutions_.emplace(e.n, e.n);
    }
  }
  if (distinctCount_ < 3 &&
      std::find(distinct_, distinct_ + distinctCount_, e.n) == distinct_ + distinctCount_)
    distinct_[distinctCount_++] = e.n;
  // Taken about the first eclipse, so the sums keep their digits in long runs.
  const double n = static_cast<double>(e.n - firstN_);
  const double d = e.distance;
  const double t = e.tObserved - firstT_;
  Group& g = groups_[e.kind == EventKind::EclipseStart ? 0 : 1];
  g.count += 1;
  const double dn = n - g.n, dd = d - g.d, dt = t - g.t;
  g.n += dn / g.count;
  g.d += dd / g.count;
  g.t += dt / g.count;
  g.nn += dn * (n - g.n);
  g.nd += dn * (d - g.d);
  g.dd += dd * (d - g.d);
  g.nt += dn * (t - g.t);
  g.dt += dd * (t - g.t);
}

Measurement EclipseFit::Result() const {
  Measurement r;
  r.eclipses = eclipses_;
  r.timings = count_;
  if (distinctCount_ < 3) {
    r.reason = NoMeasurement::TooFewEclipses;
    return r;
  }
  // With each kind's means taken off, its T0 drops out: fit t = P n + k D.
  double snn = 0, snd = 0, sdd = 0, sny = 0, sdy = 0;
  for (const Group& g : groups_) {
    snn += g.nn;
    snd += g.nd;
    sdd += g.dd;
    sny += g.nt;
    sdy += g.dt;
  }
  const double det = snn * sdd - snd * snd;
  if (!(sdd > 1e-18 * count_) || !(det > 1e-12 * snn * sdd)) {
    r.reason = NoMeasurement::DistanceUnchanged;
    return r;
  }
  r.period = (sdd * sny - snd * sdy) / det;
  r.k = (snn * sdy - snd * sny) / det;
  r.lightSpeed = 1 / r.k;
  r.factor = kLightSpeedC * r.k;
  auto t0 = [&](const Group& g) {
    if (g.count == 0) return 0.0;
    return firstT_ + g.t - r.period * (g.n + static_cast<double>(firstN_)) - r.k * g.d;
  };
  r.t0Start = t0(groups_[0]);
  r.t0End = t0(groups_[1]);
  if (!std::isfinite(r.lightSpeed) || !std::isfinite(r.factor) || !std::isfinite(r.period)) {
    r = Measurement{};
    r.eclipses = eclipses_;
    r.timings = count_;
    r.reason = NoMeasurement::TimesUnusable;
    return r;
  }
  r.valid = true;
  return r;
}

Measurement MeasureLightSpeed(const std::vector<IoEvent>& events) {
  EclipseFit fit;
  for (const IoEvent& e : events) fit.Add(e);
  return fit.Result();
}

void SearchedSpans::Add(double a, double b) {
  if (b < a) std::swap(a, b);
  // Spans that overlap or touch [a, b] merge with it.
  auto it = spans_.upper_bound(a);
  if (it != spans_.begin() && std::prev(it)->second >= a) --it;
  const auto first = it;
  while (it != spans_.end() && it->first <= b) {
    a = std::min(a, it->first);
    b = std::max(b, it->second);
    ++it;
  }
  if (first == it) {
    spans_.emplace_hint(it, a, b);
    return;
  }
  // The first of the merged spans takes the union, so a step that only lengthens the last
  // span allocates nothing.
  spans_.erase(std::next(first), it);
  if (first->first == a) {
    first->second = b;
    return;
  }
  auto node = spans_.extract(first);
  node.key() = a;
  node.mapped() = b;
  spans_.insert(it, std::move(node));
}

bool SearchedSpans::Contains(double t) const {
  // A root found in another step may differ by its tolerance and a few ulps of the time.
  const double slack = 100 * kRootTolerance + 64 * std::numeric_limits<double>::epsilon() * std::fabs(t);
  auto it = spans_.upper_bound(t + slack);
  if (it == spans_.begin()) return false;
  --it;
  return it->second >= t - slack;
}

}  // namespace sim
