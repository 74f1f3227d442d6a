// The real sky: published theories of the Earth, Jupiter and Io, and the events they give.
#include "simulation/physics/sky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "base/numbers.h"
#include "base/translate.h"
#include "simulation/physics/model.h"
#include "simulation/physics/roots.h"

namespace sim::sky {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;
constexpr double kJ2000 = 2451545.0;

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
Vec3 Unit(const Vec3& a) { return Scale(a, 1 / Length(a)); }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---- JPL, "Keplerian Elements for Approximate Positions of the Major Planets" (E. M. Standish),
// Table 2a (3000 BC - 3000 AD, mean ecliptic and equinox J2000) and Table 2b (Jupiter's extra
// terms of the mean anomaly). Each element: value at J2000 + rate per Julian century (TDB).
struct Elements {
  double a, aRate, e, eRate, i, iRate, l, lRate, peri, periRate, node, nodeRate;
  double b, c, s, f;  // M += b T^2 + c cos(f T) + s sin(f T), degrees
};

constexpr Elements kEarthMoon = {1.00000018,  -0.00000003,   0.01673163,     -0.00003661,
                                 -0.00054346, -0.01337178,   100.46691572,   35999.37306329,
                                 102.93005885, 0.31795260,   -5.11260389,    -0.24123856,
                                 0,            0,            0,              0};
constexpr Elements kJupiter = {5.20248019,   -0.00002864,  0.04853590,   0.00018026,
                               1.29861416,   -0.00322699,  34.33479152,  3034.90371757,
                               14.27495244,  0.18199196,   100.29282654, 0.13024619,
                               -0.00012452,  0.06064060,   -0.35635438,  38.35125};

Vec3 Heliocentric(const Elements& el, double jdTT) {
  const double T = (jdTT - kJ2000) / 36525;
  const double a = el.a + el.aRate * T;
  const double e = el.e + el.eRate * T;
  const double i = (el.i + el.iRate * T) * kDeg;
  const double l = el.l + el.lRate * T;
  const double peri = el.peri + el.periRate * T;
  const double node = el.node + el.nodeRate * T;
  const double ft = el.f * T * kDeg;
  double m = l - peri + el.b * T * T + el.c * std::cos(ft) + el.s * std::sin(ft);
  m = std::remainder(m, 360.0) * kDeg;
  const double w = (peri - node) * kDeg, o = node * kDeg;
  const double E = SolveKepler(m, e);
  const double xp = a * (std::cos(E) - e), yp = a * std::sqrt(1 - e * e) * std::sin(E);
  const double cw = std::cos(w), sw = std::sin(w), co = std::cos(o), so = std::sin(o);
  const double ci = std::cos(i), si = std::sin(i);
  return {(cw * co - sw * so * ci) * xp + (-sw * co - cw * so * ci) * yp,
          (cw * so + sw * co * ci) * xp + (-sw * so + cw * co * ci) * yp,
          (sw * si) * xp + (cw * si) * yp};
}

// Jupiter's mean longitude (degrees, not reduced), for counting Io's turns.
double JupiterMeanLongitude(double jdTT) {
  return kJupiter.l + kJupiter.lRate * (jdTT - kJ2000) / 36525;
}

// ---- Io: Lieske's E5 as given in Meeus, "Astronomical Algorithms", ch. 44 (higher accuracy).
// t in days from 1976 August 10.0 TT; longitudes in degrees from the B1950 equinox along the
// ecliptic to the node of Jupiter's equator, then along the equator.
constexpr double kIoEpoch = 2443000.5;
// The general precession in longitude from B1950.0 to J2000.0 (5029.0966" per century over
// 0.500002 century): brings the longitudes to the J2000 equinox.
constexpr double kB1950ToJ2000 = 0.69849;
constexpr double kIoRadius = 5.90569;  // Jupiter equatorial radii

struct IoTheory {
  double longitude;  // degrees, J2000, not reduced
  double radius;     // AU
};

IoTheory Io(double jdTT) {
  const double t = jdTT - kIoEpoch;
  const double l1 = 106.07719 + 203.488955790 * t;
  const double l2 = 175.73161 + 101.374724735 * t;
  const double twice = 2 * std::remainder(l1 - l2, 360.0) * kDeg;
  return {l1 + 0.47259 * std::sin(twice) + kB1950ToJ2000,
          kIoRadius * (1 - 0.0041339 * std::cos(twice)) * kJupiterEquatorialKm / kKmPerAu};
}

constexpr double kGrid = 1.0 / 48;  // days between samples: an eclipse of Io lasts over 2 hours

}  // namespace

// ---- Calendar (Meeus, "Astronomical Algorithms", ch. 7, Gregorian throughout)

double JulianDay(int year, int month, int day, int hour, int minute, double second) {
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const double a = std::floor(year / 100.0);
  const double b = 2 - a + std::floor(a / 4);
  return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b -
         1524.5 + (hour + (minute + second / 60) / 60) / 24;
}

CivilTime CivilFromJulianDay(double jd) {
  const double j = jd + 0.5;
  double z = std::floor(j);
  long long secs = std::llround((j - z) * 86400);
  if (secs >= 86400) {
    z += 1;
    secs -= 86400;
  }
  const double alpha = std::floor((z - 1867216.25) / 36524.25);
  const double a = z + 1 + alpha - std::floor(alpha / 4);
  const double b = a + 1524;
  const double c = std::floor((b - 122.1) / 365.25);
  const double d = std::floor(365.25 * c);
  const double e = std::floor((b - d) / 30.6001);
  CivilTime t;
  t.day = static_cast<int>(b - d - std::floor(30.6001 * e));
  t.month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  t.year = static_cast<int>(t.month > 2 ? c - 4716 : c - 4715);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  return t;
}

std::string IsoText(const CivilTime& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string MinuteText(const CivilTime& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return text;
}

bool ParseSkyDate(const std::string& text, double& jdUT) {
  const bool withTime = text.size() == 16;
  if (text.size() != 10 && !withTime) return false;
  const char* pattern = "dddd-dd-ddTdd:dd";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (pattern[i] == 'd' ? !(c >= '0' && c <= '9') : c != pattern[i]) return false;
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = withTime ? number(11, 2) : 0, minute = withTime ? number(14, 2) : 0;
  if (year < kFirstSkyYear || year > kLastSkyYear || month < 1 || month > 12) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > days || hour > 23 || minute > 59) return false;
  jdUT = JulianDay(year, month, day, hour, minute);
  return true;
}

double DeltaTSeconds(double jd) {
  // Espenak and Meeus, "Polynomial Expressions for Delta T", with y the decimal year.
  const double y = 2000 + (jd - kJ2000) / 365.2425;
  if (y < -500 || y >= 2150) {
    const double u = (y - 1820) / 100;
    return -20 + 32 * u * u;
  }
  if (y < 500) {
    const double u = y / 100;
    return 10583.6 + u * (-1014.41 + u * (33.78311 + u * (-5.952053 + u * (-0.1798452 +
           u * (0.022174192 + u * 0.0090316521)))));
  }
  if (y < 1600) {
    const double u = (y - 1000) / 100;
    return 1574.2 + u * (-556.01 + u * (71.23472 + u * (0.319781 + u * (-0.8503463 +
           u * (-0.005050998 + u * 0.0083572073)))));
  }
  if (y < 1700) {
    const double t = y - 1600;
    return 120 - 0.9808 * t - 0.01532 * t * t + t * t * t / 7129;
  }
  if (y < 1800) {
    const double t = y - 1700;
    return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000)));
  }
  if (y < 1860) {
    const double t = y - 1800;
    return 13.72 + t * (-0.332447 + t * (0.0068612 + t * (0.0041116 + t * (-0.00037436 +
           t * (0.0000121272 + t * (-0.0000001699 + t * 0.000000000875))))));
  }
  if (y < 1900) {
    const double t = y - 1860;
    return 7.62 + t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 +
           t / 233174))));
  }
  if (y < 1920) {
    const double t = y - 1900;
    return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
  }
  if (y < 1941) {
    const double t = y - 1920;
    return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
  }
  if (y < 1961) {
    const double t = y - 1950;
    return 29.07 + t * (0.407 + t * (-1 / 233.0 + t / 2547));
  }
  if (y < 1986) {
    const double t = y - 1975;
    return 45.45 + t * (1.067 + t * (-1 / 260.0 - t / 718));
  }
  if (y < 2005) {
    const double t = y - 2000;
    return 63.86 + t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 +
           t * 0.00002373599))));
  }
  if (y < 2050) {
    const double t = y - 2000;
    return 62.92 + t * (0.32217 + t * 0.005589);
  }
  const double u = (y - 1820) / 100;
  return -20 + 32 * u * u - 0.5628 * (2150 - y);
}

double TTFromUT(double jdUT) {
  return jdUT + DeltaTSeconds(jdUT) / 86400;
}

double UTFromTT(double jdTT) {
  // Delta T changes by well under a second a day: one correction is exact to microseconds.
  const double first = jdTT - DeltaTSeconds(jdTT) / 86400;
  return jdTT - DeltaTSeconds(first) / 86400;
}

double ParisApparentMinusUT(double jdUT) {
  // Meeus ch. 25 (the Sun, lower accuracy) and ch. 28 (equation of time).
  const double T = (TTFromUT(jdUT) - kJ2000) / 36525;
  const double l0 = 280.46646 + T * (36000.76983 + T * 0.0003032);
  const double m = (357.52911 + T * (35999.05029 - T * 0.0001537)) * kDeg;
  const double c = (1.914602 - T * (0.004817 + T * 0.000014)) * std::sin(m) +
                   (0.019993 - T * 0.000101) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
  const double omega = (125.04 - 1934.136 * T) * kDeg;
  const double lambda = (l0 + c - 0.00569 - 0.00478 * std::sin(omega)) * kDeg;
  const double eps0 = 23.0 + (26.0 + (21.448 - T * (46.8150 + T * (0.00059 - T * 0.001813))) / 60) / 60;
  const double eps = (eps0 + 0.00256 * std::cos(omega)) * kDeg;
  const double alpha = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda)) / kDeg;
  const double dpsi = -0.00478 * std::sin(omega);  // nutation in longitude, degrees
  const double eot = std::remainder(l0 - 0.0057183 - alpha + dpsi * std::cos(eps), 360.0);
  // Paris Observatory: 2° 20' 14" east of Greenwich.
  const double longitude = 2 + (20 + 14 / 60.0) / 60;
  return (longitude + eot) / 360;
}

double SolveKepler(double meanAnomaly, double eccentricity) {
  double E = meanAnomaly + eccentricity * std::sin(meanAnomaly);
  for (int i = 0; i < 50; ++i) {
    const double step = (E - eccentricity * std::sin(E) - meanAnomaly) /
                        (1 - eccentricity * std::cos(E));
    E -= step;
    if (std::fabs(step) <= 4 * std::numeric_limits<double>::epsilon() * (1 + std::fabs(E))) break;
  }
  return E;
}

Vec3 EarthPosition(double jdTT) { return Heliocentric(kEarthMoon, jdTT); }
Vec3 JupiterPosition(double jdTT) { return Heliocentric(kJupiter, jdTT); }

Vec3 JupiterPole(double jdTT) {
  // IAU WGCCRE: right ascension and declination of the pole, equator of J2000.
  const double T = (jdTT - kJ2000) / 36525;
  const double ra = (268.056595 - 0.006499 * T) * kDeg;
  const double dec = (64.495303 + 0.002413 * T) * kDeg;
  const Vec3 q = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
  const double eps = 23.43928 * kDeg;  // the obliquity of J2000: equator to ecliptic
  return {q.x, q.y * std::cos(eps) + q.z * std::sin(eps), -q.y * std::sin(eps) + q.z * std::cos(eps)};
}

Vec3 IoFromJupiter(double jdTT) {
  const Vec3 p = JupiterPole(jdTT);
  const Vec3 node = Unit(Cross({0, 0, 1}, p));  // ascending node of the equator on the ecliptic
  const Vec3 ahead = Cross(p, node);
  const IoTheory io = Io(jdTT);
  const double u = (std::remainder(io.longitude, 360.0) - std::atan2(node.y, node.x) / kDeg) * kDeg;
  return Add(Scale(node, io.radius * std::cos(u)), Scale(ahead, io.radius * std::sin(u)));
}

std::int64_t IoRevolution(double jdTT) {
  return std::llround((Io(jdTT).longitude - JupiterMeanLongitude(jdTT)) / 360);
}

double CylinderDepth(const Vec3& d, const Vec3& s, const Vec3& p) {
  // Stretching the polar axis by Re/Rp makes the spheroid a sphere and keeps the cylinder a
  // cylinder.
  const double k = kJupiterEquatorialKm / kJupiterPolarKm - 1;
  const Vec3 ds = Add(d, Scale(p, k * Dot(d, p)));
  const Vec3 ss = Unit(Add(s, Scale(p, k * Dot(s, p))));
  const double along = Dot(ds, ss);
  const double re = kJupiterEquatorialKm / kKmPerAu;
  // On the near side the distance from the centre: equal to the axis distance where the
  // two meet, so the measure stays continuous for the root search.
  const double off = along > 0 ? Length(Sub(ds, Scale(ss, along))) : Length(ds);
  return off / re - 1;
}

double ShadowDepth(double jdTT) {
  return CylinderDepth(IoFromJupiter(jdTT), Unit(JupiterPosition(jdTT)), JupiterPole(jdTT));
}

double OccultDepth(double jdTT, const Vec3& observer) {
  return CylinderDepth(IoFromJupiter(jdTT), Unit(Sub(JupiterPosition(jdTT), observer)),
                       JupiterPole(jdTT));
}

double ObservedTime(double tEmitted, double c) {
  const Vec3 io = Add(JupiterPosition(tEmitted), IoFromJupiter(tEmitted));
  double t = tEmitted + Length(Sub(EarthPosition(tEmitted), io)) / c;
  for (int i = 0; i < 100; ++i) {
    const double next = tEmitted + Length(Sub(EarthPosition(t), io)) / c;
    const bool done = std::fabs(next - t) <= 1e-12 * (1 + std::fabs(t));
    t = next;
    if (done) break;
  }
  return t;
}

double EmittedTime(double tObserved, double c) {
  const Vec3 earth = EarthPosition(tObserved);
  double t = tObserved - Length(Sub(JupiterPosition(tObserved), earth)) / c;
  for (int i = 0; i < 100; ++i) {
    const double next = tObserved - Length(Sub(JupiterPosition(t), earth)) / c;
    const bool done = std::fabs(next - t) <= 1e-12 * (1 + std::fabs(t));
    t = next;
    if (done) break;
  }
  return t;
}

double EarthJupiterDistance(double jdTT) {
  return Length(Sub(JupiterPosition(jdTT), EarthPosition(jdTT)));
}

bool SkySearchesSpan(double c, double tFrom, double tTo) {
  if (!std::isfinite(tFrom) || !std::isfinite(tTo) || !std::isfinite(c)) return false;
  if (!(c >= kMinLightSpeed) || !(tFrom != tTo) || std::fabs(tTo - tFrom) > kMaxSkySpan) return false;
  // The theories' span, with the light time's room on either side.
  const double first = JulianDay(kFirstSkyYear - 1, 1, 1), last = JulianDay(kLastSkyYear + 1, 12, 31);
  return std::min(tFrom, tTo) > first && std::max(tFrom, tTo) < last;
}

std::vector<IoEvent> FindSkyEvents(double c, double tFrom, double tTo, double epoch) {
  std::vector<IoEvent> events;
  if (!SkySearchesSpan(c, tFrom, tTo)) return events;
  const double lo = std::min(tFrom, tTo), hi = std::max(tFrom, tTo);
  const bool forward = tTo > tFrom;
  // The emitted times whose light can arrive in [lo, hi]: Io is never 0.01 AU from Jupiter.
  const double margin = 0.01 / c + kGrid;
  const double eLo = EmittedTime(lo, c) - margin, eHi = EmittedTime(hi, c) + margin;
  // Whole cells of a fixed grid, so that every step finds a root from the same cell.
  const double first = std::floor(eLo / kGrid), last = std::ceil(eHi / kGrid);

  auto observer = [c](double te) { return EarthPosition(ObservedTime(te, c)); };
  auto occult = [&](double te) { return OccultDepth(te, observer(te)); };
  auto add = [&](EventKind kind, double te) {
    const double to = ObservedTime(te, c);
    const bool inside = forward ? (to >= tFrom && to < tTo) : (to <= tFrom && to > tTo);
    if (!inside) return;
    IoEvent e;
    e.kind = kind;
    e.n = IoRevolution(te);
    e.tObserved = to - epoch;
    e.tEmitted = te - epoch;
    e.distance = EarthJupiterDistance(to);
    e.delay = to - te;
    events.push_back(e);
  };

  double prevT = first * kGrid;
  double prevShadow = ShadowDepth(prevT), prevOccult = occult(prevT);
  for (double m = first + 1; m <= last; ++m) {
    const double t = m * kGrid;
    const double shadow = ShadowDepth(t), occ = occult(t);
    if ((prevShadow > 0) != (shadow > 0)) {
      const double te = FindRoot([](double x) { return ShadowDepth(x); }, prevT, t, prevShadow,
                                  shadow, kRootTolerance);
      add(shadow > 0 ? EventKind::EclipseEnd : EventKind::EclipseStart, te);
    }
    if ((prevOccult > 0) != (occ > 0)) {
      const double te = FindRoot(occult, prevT, t, prevOccult, occ, kRootTolerance);
      add(occ > 0 ? EventKind::OccultationEnd : EventKind::OccultationStart, te);
    }
    prevT = t;
    prevShadow = shadow;
    prevOccult = occ;
  }
  SortAsMet(events, forward);
  return events;
}

void SkyEclipseFit::Add(const IoEvent& e) {
  if (!IsEclipse(e.kind)) return;
  if (!haveFirst_) {
    haveFirst_ = true;
    firstN_ = e.n;
    firstG_ = e.tEmitted;
  }
  ++count_;
  revolutions_.insert(e.n);
  Group& g = groups_[e.kind == EventKind::EclipseStart ? 0 : 1];
  g.count += 1;
  // Residual: what the light adds to the time the eclipse happens at Jupiter.
  const double d = e.distance, r = e.tObserved - e.tEmitted;
  const double n = static_cast<double>(e.n - firstN_), t = e.tEmitted - firstG_;
  const double dd = d - g.d, dr = r - g.r, dn = n - g.n, dg = t - g.g;
  g.d += dd / g.count;
  g.r += dr / g.count;
  g.n += dn / g.count;
  g.g += dg / g.count;
  g.dd += dd * (d - g.d);
  g.dr += dd * (r - g.r);
  g.nn += dn * (n - g.n);
  g.ng += dn * (t - g.g);
}

Measurement SkyEclipseFit::Result() const {
  Measurement r;
  r.eclipses = static_cast<int>(revolutions_.size());
  r.timings = count_;
  if (revolutions_.size() < 3) {
    r.reason = NoMeasurement::TooFewEclipses;
    return r;
  }
  double sdd = 0, sdr = 0, snn = 0, sng = 0;
  for (const Group& g : groups_) {
    sdd += g.dd;
    sdr += g.dr;
    snn += g.nn;
    sng += g.ng;
  }
  // The distance must change by a good part of an AU to tell the light time from a constant.
  if (!(sdd > 1e-6 * count_) || !(snn > 0)) {
    r.reason = NoMeasurement::DistanceUnchanged;
    return r;
  }
  r.k = sdr / sdd;
  r.period = sng / snn;
  r.lightSpeed = 1 / r.k;
  r.factor = kLightSpeed * r.k;
  auto t0 = [&](const Group& g) {
    if (g.count == 0) return 0.0;
    return firstG_ + g.g - r.period * (g.n + static_cast<double>(firstN_));
  };
  r.t0Start = t0(groups_[0]);
  r.t0End = t0(groups_[1]);
  if (!std::isfinite(r.lightSpeed) || !std::isfinite(r.factor) || !std::isfinite(r.period)) {
    Measurement bad;
    bad.eclipses = r.eclipses;
    bad.timings = r.timings;
    bad.reason = NoMeasurement::TimesUnusable;
    return bad;
  }
  r.valid = true;
  return r;
}

}  // namespace sim::sky

namespace sim {

Evaluation ComputeSkyBodies(const ModelState& m, bool perceived) {
  using namespace sky;
  Evaluation e;
  const double now = m.SkyEpoch + m.SimTime;
  const Vec3 earth = EarthPosition(now);
  // Perceived: Jupiter and Io where the light now reaching the Earth left them.
  const double t = perceived ? EmittedTime(now, m.LightSpeed) : now;
  const Vec3 jupiter = JupiterPosition(t);
  const Vec3 io = IoFromJupiter(t);
  const Vec3 sight = Sub(jupiter, earth);
  MoonSeen& moon = e.Moons[kIo];
  e.MoonCount = 1;
  moon.InShadow = ShadowDepth(t) < 0;
  moon.Visible = !moon.InShadow && !(OccultDepth(t, earth) < 0);
  moon.OccultAngle = std::atan2(sight.x * io.y - sight.y * io.x, sight.x * io.x + sight.y * io.y);
  e.Distance = EarthJupiterDistance(now);
  e.DiscScale = DiscScaleAt(e.Distance);
  e.LightDelay = perceived ? now - t : e.Distance / m.LightSpeed;
  if (!perceived && !m.FirstStep) e.RelVelocity = (e.Distance - m.PrevDistance) / m.TimeStep;

  // The picture: the ecliptic plane seen from the north; Io drawn on the frame's circle in the
  // direction of its real place (its true orbit would be a thousandth of an AU).
  e.JupiterAngle = std::atan2(jupiter.y, jupiter.x);
  double ex = earth.x, ey = earth.y, jx = jupiter.x, jy = jupiter.y;
  moon.Angle = std::atan2(io.y, io.x);
  if (m.CoRotating) {
    const double sine = std::sin(-e.JupiterAngle), cosine = std::cos(-e.JupiterAngle);
    RotatePoint(sine, cosine, earth.x, earth.y, ex, ey);
    RotatePoint(sine, cosine, jupiter.x, jupiter.y, jx, jy);
    moon.Angle -= e.JupiterAngle;
    e.JupiterAngle = 0;
  }
  e.EarthX = ex;
  e.EarthY = ey;
  e.JupiterX = jx;
  e.JupiterY = jy;
  return e;
}

}  // namespace sim
