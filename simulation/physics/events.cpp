// Io's eclipses and occultations as the Earth sees them, and the light speed measured from them.
#include "simulation/physics/events.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include "simulation/physics/model.h"
#include "base/translate.h"

namespace sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kEarthOrbit = 1.0;
constexpr double kJupiterOrbit = 5.2;
constexpr double kMinDistance = kJupiterOrbit - kEarthOrbit;
constexpr double kLightSpeedC = 172.8;  // AU per day, the unreduced light speed
// The largest change of an angle between two samples: small enough that the line-of-sight
// angle unwraps safely and that the rates of two samples show every turn of the motion.
constexpr double kMaxAngleStep = 2.0;
// Root precision in days (plus a few ulps of the time itself).
constexpr double kRootTolerance = 1e-11;

// What the perceived evaluation sees at observed time t.
struct Sight {
  double t = 0;
  double distance = 0;   // AU, at t
  double emitted = 0;    // t - distance / LightSpeed
  double shadow = 0;     // Io's angle about Jupiter minus Jupiter's angle, not reduced
  double ioAngle = 0;    // Io's angle about Jupiter, not reduced
  double sightLine = 0;  // direction from the Earth to the perceived Jupiter, -pi..pi
  double shadowRate = 0; // d shadow / dt
  double occultRate = 0; // d (ioAngle - sightLine) / dt
};

struct Constants {
  double omegaEarth, omegaJupiter, omegaIo, halfAngle, lightSpeed;
};

Constants Of(const ModelConstants& c, double lightSpeed) {
  return {c.OmegaEarth, c.OmegaJupiter, c.OmegaIo, c.ShadowHalfAngle, lightSpeed};
}

Sight See(const Constants& k, double t) {
  Sight s;
  s.t = t;
  const double thetaEarth = k.omegaEarth * t;
  const double earthCos = std::cos(thetaEarth), earthSin = std::sin(thetaEarth);
  const double earthX = earthCos * kEarthOrbit, earthY = earthSin * kEarthOrbit;
  const double earthVX = -k.omegaEarth * earthY, earthVY = k.omegaEarth * earthX;
  const double jupiterNow = k.omegaJupiter * t;
  const double jupiterX = std::cos(jupiterNow) * kJupiterOrbit;
  const double jupiterY = std::sin(jupiterNow) * kJupiterOrbit;
  const double dx = jupiterX - earthX, dy = jupiterY - earthY;
  s.distance = std::sqrt(dx * dx + dy * dy);
  s.emitted = t - s.distance / k.lightSpeed;
  const double jupiterThen = k.omegaJupiter * s.emitted;
  s.ioAngle = k.omegaIo * s.emitted;
  s.shadow = s.ioAngle - jupiterThen;
  const double thenX = std::cos(jupiterThen) * kJupiterOrbit;
  const double thenY = std::sin(jupiterThen) * kJupiterOrbit;
  const double sx = thenX - earthX, sy = thenY - earthY;
  s.sightLine = std::atan2(sy, sx);

  // Rates, for the turns of the perceived motion (where the Earth recedes faster than light).
  const double distanceRate =
      (dx * (-k.omegaJupiter * jupiterY - earthVX) + dy * (k.omegaJupiter * jupiterX - earthVY)) /
      s.distance;
  const double emittedRate = 1 - distanceRate / k.lightSpeed;
  s.shadowRate = (k.omegaIo - k.omegaJupiter) * emittedRate;
  const double thenRate = k.omegaJupiter * emittedRate;
  const double svx = -thenRate * thenY - earthVX, svy = thenRate * thenX - earthVY;
  s.occultRate = k.omegaIo * emittedRate - (sx * svy - sy * svx) / (sx * sx + sy * sy);
  return s;
}

// The occultation angle, unwrapped against a reference direction of the line of sight.
double OccultAngle(const Sight& s, double sightReference) {
  return s.ioAngle - (sightReference + std::remainder(s.sightLine - sightReference, kTwoPi));
}

// A root of f in [a, b], where f(a) and f(b) differ in sign (Brent's method).
template <class F>
double FindRoot(F f, double a, double b, double fa, double fb) {
  if (fa == 0) return a;
  if (fb == 0) return b;
  double c = a, fc = fa, d = b - a, e = d;
  for (int iter = 0; iter < 200; ++iter) {
    if ((fb > 0) == (fc > 0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b; b = c; c = a;
      fa = fb; fb = fc; fc = fa;
    }
    const double tol = 2 * std::numeric_limits<double>::epsilon() * std::fabs(b) + kRootTolerance / 2;
    const double m = (c - b) / 2;
    if (std::fabs(m) <= tol || fb == 0) return b;
    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      double p, q;
      const double s = fb / fa;
      if (a == c) {
        p = 2 * m * s;
        q = 1 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2 * m * qa * (qa - r) - (b - a) * (r - 1));
        q = (qa - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q; else p = -p;
      if (2 * p < std::min(3 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = m;
        e = m;
      }
    } else {
      d = m;
      e = m;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol ? d : (m > 0 ? tol : -tol);
    fb = f(b);
  }
  return b;
}

// A root of a function with known slope in [a, b], where f(a) and f(b) differ in sign: Newton
// steps, bisection where a step would leave the bracket. f(t) gives {value, slope}.
template <class F>
double NewtonRoot(F f, double a, double b, double fa, double fb) {
  if (fa == 0) return a;
  if (fb == 0) return b;
  const bool aNegative = fa < 0;
  double t = a - fa * (b - a) / (fb - fa);
  for (int iter = 0; iter < 100; ++iter) {
    if (!(t > a && t < b)) t = (a + b) / 2;
    const auto [v, slope] = f(t);
    if (v == 0) return t;
    if ((v < 0) == aNegative) a = t; else b = t;
    double next = t - v / slope;
    if (!(next > a && next < b)) next = (a + b) / 2;
    const double tol = 2 * std::numeric_limits<double>::epsilon() * std::fabs(t) + kRootTolerance / 2;
    if (std::fabs(next - t) <= tol || b - a <= 2 * tol) return next;
    t = next;
  }
  return t;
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

IoEvent MakeEvent(const Constants& k, EventKind kind, double t) {
  const Sight s = See(k, t);
  IoEvent e;
  e.kind = kind;
  e.tObserved = t;
  e.distance = s.distance;
  e.delay = s.distance / k.lightSpeed;
  e.tEmitted = t - e.delay;
  e.n = static_cast<std::int64_t>(
      std::llround((k.omegaIo - k.omegaJupiter) * e.tEmitted / kTwoPi));
  return e;
}

// The events between two neighbouring samples p (met first) and q, of one angle: value(sight)
// its angle, rate(sight) how fast it turns. Where the angle turns back between the samples, the
// cell is cut at the turn so that each part passes a level at most once.
template <class Value, class Rate>
void SearchAngle(const Constants& k, const Sight& p, const Sight& q, Value value, Rate rate,
                 EventKind startKind, EventKind endKind, std::vector<IoEvent>& out) {
  auto levels = [&](const Sight& a, const Sight& b) {
    const double va = value(a), vb = value(b);
    LevelsPassed(va, vb, k.halfAngle, [&](double level, int side) {
      auto f = [&](double t) {
        const Sight s = See(k, t);
        return std::pair<double, double>(value(s) - level, rate(s));
      };
      const double lo = std::min(a.t, b.t), hi = std::max(a.t, b.t);
      const double t = a.t < b.t ? NewtonRoot(f, a.t, b.t, va - level, vb - level)
                                 : NewtonRoot(f, b.t, a.t, vb - level, va - level);
      out.push_back(MakeEvent(k, side == 0 ? startKind : endKind, std::clamp(t, lo, hi)));
    });
  };
  const double rp = rate(p), rq = rate(q);
  if ((rp > 0 && rq < 0) || (rp < 0 && rq > 0)) {
    auto f = [&](double t) { return rate(See(k, t)); };
    const double turn = p.t < q.t ? FindRoot(f, p.t, q.t, rp, rq) : FindRoot(f, q.t, p.t, rq, rp);
    const Sight m = See(k, turn);
    levels(p, m);
    levels(m, q);
  } else {
    levels(p, q);
  }
}

void SearchCell(const Constants& k, const Sight& p, const Sight& q, std::vector<IoEvent>& out) {
  SearchAngle(
      k, p, q, [](const Sight& s) { return s.shadow; },
      [](const Sight& s) { return s.shadowRate; }, EventKind::EclipseStart, EventKind::EclipseEnd,
      out);
  const double reference = p.sightLine;
  SearchAngle(
      k, p, q, [reference](const Sight& s) { return OccultAngle(s, reference); },
      [](const Sight& s) { return s.occultRate; }, EventKind::OccultationStart,
      EventKind::OccultationEnd, out);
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

double EarthJupiterDistance(const ModelConstants& c, double t) {
  // The light speed plays no part in the distance.
  return See(Of(c, 1.0), t).distance;
}

namespace {

// The sample spacing of a search from tFrom to tTo, or 0 where the span gives no events.
double SearchSpacing(const Constants& k, double tFrom, double tTo) {
  if (!(tFrom != tTo) || !std::isfinite(tFrom) || !std::isfinite(tTo)) return 0;
  if (std::fabs(tFrom) > kMaxSearchTime || std::fabs(tTo) > kMaxSearchTime) return 0;
  if (!(k.omegaIo > 0) || !std::isfinite(k.lightSpeed) || k.lightSpeed == 0) return 0;

  // The fastest any of the angles can turn: the Earth-Jupiter distance changes by at most the
  // two orbital speeds, which stretches or compresses the perceived time by that over c.
  const double maxRate = k.omegaEarth * kEarthOrbit + k.omegaJupiter * kJupiterOrbit;
  const double stretch = 1 + maxRate / std::fabs(k.lightSpeed);
  const double angleRate = k.omegaIo * stretch +
      (k.omegaEarth * kEarthOrbit + k.omegaJupiter * kJupiterOrbit * stretch) / kMinDistance;
  const double h = kMaxAngleStep / angleRate;
  if (!(h > 0) || std::fabs(tTo - tFrom) / h > kMaxSearchSamples) return 0;
  return h;
}

}  // namespace

bool SearchesSpan(const ModelConstants& c, double lightSpeed, double tFrom, double tTo) {
  return SearchSpacing(Of(c, lightSpeed), tFrom, tTo) > 0;
}

std::vector<IoEvent> FindEvents(const ModelConstants& c, double lightSpeed, double tFrom,
                                 double tTo) {
  std::vector<IoEvent> events;
  const Constants k = Of(c, lightSpeed);
  const double h = SearchSpacing(k, tFrom, tTo);
  if (h == 0) return events;

  // Samples on a grid of fixed times (the same for every step size), plus both ends.
  const bool forward = tTo > tFrom;
  Sight prev = See(k, tFrom);
  double m = forward ? std::floor(tFrom / h) + 1 : std::ceil(tFrom / h) - 1;
  for (;;) {
    const double g = m * h;
    const bool inside = forward ? g < tTo : g > tTo;
    const Sight next = See(k, inside ? g : tTo);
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
  if (!IsEclipse(e.kind)) return;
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
    r.reason = kernel::TrLater("Keine Messung: weniger als 3 Verfinsterungen gesehen");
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
    r.reason = kernel::TrLater("Keine Messung: der Abstand Erde-Jupiter hat sich nicht genug ge\xE4ndert");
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
    r.reason = kernel::TrLater("Keine Messung: die Zeiten lassen keine Messung zu");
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
