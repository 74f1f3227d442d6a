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
#include "simulation/physics/vsop87.h"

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

// ---- The planets: VSOP87B (simulation/physics/vsop87_data.cpp), truncated.
double Evaluate(const vsop87::Coordinate& c, double tau) {
  double value = 0;
  for (int k = 5; k >= 0; --k) {
    const vsop87::Series& s = c.powers[k];
    double sum = 0;
    for (int i = 0; i < s.count; ++i) sum += s.terms[i].a * std::cos(s.terms[i].b + s.terms[i].c * tau);
    value = value * tau + sum;
  }
  return value;
}

Vec3 SeriesPosition(const vsop87::Planet& p, double jdTT) {
  const double tau = (jdTT - kJ2000) / 365250;
  const double l = Evaluate(p.L, tau), b = Evaluate(p.B, tau), r = Evaluate(p.R, tau);
  return {r * std::cos(b) * std::cos(l), r * std::cos(b) * std::sin(l), r * std::sin(b)};
}

// A run asks for the planets hundreds of times a day, a thousand terms each time. They are
// taken instead from Chebyshev polynomials through the series on fixed spans of kSpanDays (the
// same polynomial whichever step asks, so a run's events do not depend on its steps). Degree 10
// over 4 days follows the fastest term kept, the Moon's in the Earth's series (29.5 days), to
// 1e-13 AU.
constexpr double kSpanDays = 4;
constexpr int kNodes = 11;

struct Span {
  std::int64_t index = std::numeric_limits<std::int64_t>::min();
  double coef[3][kNodes] = {};
};

void FitSpan(const vsop87::Planet& p, std::int64_t index, Span& span) {
  const double mid = kJ2000 + (static_cast<double>(index) + 0.5) * kSpanDays;
  double values[3][kNodes];
  double angles[kNodes];
  for (int j = 0; j < kNodes; ++j) {
    angles[j] = kPi * (j + 0.5) / kNodes;
    const Vec3 v = SeriesPosition(p, mid + std::cos(angles[j]) * kSpanDays / 2);
    values[0][j] = v.x;
    values[1][j] = v.y;
    values[2][j] = v.z;
  }
  for (int axis = 0; axis < 3; ++axis)
    for (int k = 0; k < kNodes; ++k) {
      double sum = 0;
      for (int j = 0; j < kNodes; ++j) sum += values[axis][j] * std::cos(k * angles[j]);
      span.coef[axis][k] = sum * (k == 0 ? 1.0 : 2.0) / kNodes;
    }
  span.index = index;
}

double Clenshaw(const double* c, double x) {
  double b1 = 0, b2 = 0;
  for (int k = kNodes - 1; k >= 1; --k) {
    const double b = 2 * x * b1 - b2 + c[k];
    b2 = b1;
    b1 = b;
  }
  return x * b1 - b2 + c[0];
}

Vec3 CachedPosition(const vsop87::Planet& p, double jdTT) {
  // A few spans per planet: a step and its light time reach back at most a few spans. Per
  // thread, so that the functions stay safe to call from anywhere.
  constexpr int kSlots = 8;
  thread_local Span earth[kSlots], jupiter[kSlots];
  Span* spans = &p == &vsop87::Earth() ? earth : jupiter;
  const double u = (jdTT - kJ2000) / kSpanDays;
  const double floor = std::floor(u);
  if (!(std::fabs(floor) < 1e12)) return SeriesPosition(p, jdTT);
  const auto index = static_cast<std::int64_t>(floor);
  Span& span = spans[((index % kSlots) + kSlots) % kSlots];
  if (span.index != index) FitSpan(p, index, span);
  const double x = 2 * (u - floor) - 1;
  return {Clenshaw(span.coef[0], x), Clenshaw(span.coef[1], x), Clenshaw(span.coef[2], x)};
}

// Jupiter's mean longitude (degrees, not reduced), for counting Io's turns: JPL, "Keplerian
// Elements for Approximate Positions of the Major Planets" (E. M. Standish), Table 2a.
double JupiterMeanLongitude(double jdTT) {
  return 34.33479152 + 3034.90371757 * (jdTT - kJ2000) / 36525;
}

// ---- Io: Lieske's E5 in full, as given in Meeus, "Astronomical Algorithms", ch. 44 (higher
// accuracy). t in days from 1976 August 10.0 TT. The longitudes run from the B1950 equinox
// along the ecliptic to the node of Jupiter's orbit, along the orbit to the node of Jupiter's
// equator (psi), then along the equator; the radius is in the theory's own unit, Jupiter's
// equatorial radius of 71,398 km.
constexpr double kIoEpoch = 2443000.5;
constexpr double kE5RadiusKm = 71398;

// The precession in longitude from B1950 to J2000 (Meeus ch. 44: 1.3966626 T0 + 0.0003088 T0^2,
// T0 in centuries from B1950.0 = JD 2433282.423).
double B1950ToJ2000() {
  const double t0 = (kJ2000 - 2433282.423) / 36525;
  return 1.3966626 * t0 + 0.0003088 * t0 * t0;
}

struct IoTheory {
  double longitude;  // degrees, J2000, not reduced
  Vec3 place;        // AU, ecliptic and equinox J2000, from Jupiter's centre
};

IoTheory Io(double jdTT) {
  const double t = jdTT - kIoEpoch;
  const double d = kDeg;
  const double l1 = (106.07719 + 203.48895579 * t) * d;
  const double l2 = (175.73161 + 101.374724735 * t) * d;
  const double l3 = (120.55883 + 50.317609207 * t) * d;
  const double pi1 = (97.0881 + 0.16138586 * t) * d;
  const double pi2 = (154.8663 + 0.04726307 * t) * d;
  const double pi3 = (188.184 + 0.00712734 * t) * d;
  const double pi4 = (335.2868 + 0.00184 * t) * d;
  const double w1 = (312.3346 - 0.13279386 * t) * d;
  const double w2 = (100.4411 - 0.03263064 * t) * d;
  const double w3 = (119.1942 - 0.00717703 * t) * d;
  const double w4 = (322.6186 - 0.00175934 * t) * d;
  const double gamma = 0.33033 * d * std::sin((163.679 + 0.0010512 * t) * d) +
                       0.03439 * d * std::sin((34.486 - 0.0161731 * t) * d);
  const double phi = (199.6766 + 0.1737919 * t) * d;  // the libration
  const double psi = (316.5182 - 0.00000208 * t) * d;
  const double G = (30.23756 + 0.0830925701 * t) * d + gamma;
  const double Pi = 13.469942 * d;  // Jupiter's perihelion

  // Io's periodic terms in longitude (degrees).
  const double sigma =
      0.47259 * std::sin(2 * (l1 - l2)) - 0.03478 * std::sin(pi3 - pi4) +
      0.01081 * std::sin(l2 - 2 * l3 + pi3) + 0.00738 * std::sin(phi) +
      0.00713 * std::sin(l2 - 2 * l3 + pi2) - 0.00674 * std::sin(pi1 + pi3 - 2 * Pi - 2 * G) +
      0.00666 * std::sin(l2 - 2 * l3 + pi4) + 0.00445 * std::sin(l1 - pi3) -
      0.00354 * std::sin(l1 - l2) - 0.00317 * std::sin(2 * psi - 2 * Pi) +
      0.00265 * std::sin(l1 - pi4) - 0.00186 * std::sin(G) + 0.00162 * std::sin(pi2 - pi3) +
      0.00158 * std::sin(4 * (l1 - l2)) - 0.00155 * std::sin(l1 - l3) -
      0.00138 * std::sin(psi + w3 - 2 * Pi - 2 * G) - 0.00115 * std::sin(2 * (l1 - 2 * l2 + w2)) +
      0.00089 * std::sin(pi2 - pi4) + 0.00085 * std::sin(l1 + pi3 - 2 * Pi - 2 * G) +
      0.00083 * std::sin(w2 - w3) + 0.00053 * std::sin(psi - w2);
  const double L = l1 + sigma * d;
  // Latitude (the tangent) and radius.
  const double tanB =
      0.0006393 * std::sin(L - w1) + 0.0001825 * std::sin(L - w2) + 0.0000329 * std::sin(L - w3) -
      0.0000311 * std::sin(L - psi) + 0.0000093 * std::sin(L - w4) +
      0.0000075 * std::sin(3 * L - 4 * l2 - 1.9927 * sigma * d + w2) +
      0.0000046 * std::sin(L + psi - 2 * Pi - 2 * G);
  const double radius =
      5.90569 * (1 - 0.0041339 * std::cos(2 * (l1 - l2)) - 0.0000387 * std::cos(l1 - pi3) -
                 0.0000214 * std::cos(l1 - pi4) + 0.0000170 * std::cos(l1 - l2) -
                 0.0000131 * std::cos(4 * (l1 - l2)) + 0.0000106 * std::cos(l1 - l3) -
                 0.0000066 * std::cos(l1 + pi3 - 2 * Pi - 2 * G));

  // To the ecliptic of J2000 (Meeus's steps, with the elements of Jupiter's orbit referred to
  // J2000, Meeus ch. 31, Table 31.B): from psi about Jupiter's equator, inclined I to the orbit;
  // the orbit's node on the orbit; the orbit's inclination and node on the ecliptic.
  const double p = B1950ToJ2000() * d;
  const double T = (jdTT - kJ2000) / 36525;
  const double incEquator = (3.120262 + 0.0006 * (jdTT - 2415020.0) / 36525) * d;
  const double node = (100.464407 + T * (0.1767232 + T * (0.000907 - T * 0.000007))) * d;
  const double inc = (1.303267 + T * (-0.0019877 + T * 0.0000320)) * d;
  const double r = radius * kE5RadiusKm / kKmPerAu;
  const double cosB = 1 / std::sqrt(1 + tanB * tanB), sinB = tanB * cosB;
  const double u = L - psi;
  const double x = r * std::cos(u) * cosB, y = r * std::sin(u) * cosB, z = r * sinB;
  // About Jupiter's line of nodes by its equator's inclination.
  const double a1 = x, b1 = y * std::cos(incEquator) - z * std::sin(incEquator),
               c1 = y * std::sin(incEquator) + z * std::cos(incEquator);
  // Along the orbit from its node to psi.
  const double f = psi + p - node;
  const double a2 = a1 * std::cos(f) - b1 * std::sin(f), b2 = a1 * std::sin(f) + b1 * std::cos(f);
  // The orbit's inclination, then its node.
  const double b3 = b2 * std::cos(inc) - c1 * std::sin(inc), c3 = b2 * std::sin(inc) + c1 * std::cos(inc);
  return {(L + p) / d,
          {a2 * std::cos(node) - b3 * std::sin(node), a2 * std::sin(node) + b3 * std::cos(node), c3}};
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

double FirstSkyMoment() { return TTFromUT(JulianDay(kFirstSkyYear, 1, 1)); }
double LastSkyMoment() { return TTFromUT(JulianDay(kLastSkyYear + 1, 1, 1)); }
std::string FirstSkyDateText() { return std::to_string(kFirstSkyYear) + "-01-01"; }
std::string LastSkyDateText() { return std::to_string(kLastSkyYear) + "-12-31"; }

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

Vec3 EarthPosition(double jdTT) { return CachedPosition(vsop87::Earth(), jdTT); }
Vec3 JupiterPosition(double jdTT) { return CachedPosition(vsop87::Jupiter(), jdTT); }
Vec3 EarthSeriesPosition(double jdTT) { return SeriesPosition(vsop87::Earth(), jdTT); }
Vec3 JupiterSeriesPosition(double jdTT) { return SeriesPosition(vsop87::Jupiter(), jdTT); }

Vec3 JupiterPole(double jdTT) {
  // IAU WGCCRE: right ascension and declination of the pole, equator of J2000.
  const double T = (jdTT - kJ2000) / 36525;
  const double ra = (268.056595 - 0.006499 * T) * kDeg;
  const double dec = (64.495303 + 0.002413 * T) * kDeg;
  const Vec3 q = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
  const double eps = 23.43928 * kDeg;  // the obliquity of J2000: equator to ecliptic
  return {q.x, q.y * std::cos(eps) + q.z * std::sin(eps), -q.y * std::sin(eps) + q.z * std::cos(eps)};
}

Vec3 IoFromJupiter(double jdTT) { return Io(jdTT).place; }

std::int64_t IoRevolution(double jdTT) {
  return std::llround((Io(jdTT).longitude - JupiterMeanLongitude(jdTT)) / 360);
}

double CylinderDepth(const Vec3& d, const Vec3& s, const Vec3& p, double apex) {
  // Stretching the polar axis by Re/Rp makes the spheroid a sphere and keeps the cylinder (or
  // cone) one.
  const double k = kJupiterEquatorialKm / kJupiterPolarKm - 1;
  const Vec3 ds = Add(d, Scale(p, k * Dot(d, p)));
  const Vec3 ss = Unit(Add(s, Scale(p, k * Dot(s, p))));
  const double along = Dot(ds, ss);
  const double re = kJupiterEquatorialKm / kKmPerAu;
  // The cone from a point at distance `apex` widens with the distance from that point.
  const double widen = std::isfinite(apex) ? (apex + std::max(along, 0.0)) / std::sqrt(apex * apex - re * re) : 1;
  // On the near side the distance from the centre: equal to the axis distance where the
  // two meet, so the measure stays continuous for the root search.
  const double off = along > 0 ? Length(Sub(ds, Scale(ss, along))) : Length(ds);
  return off / (re * widen) - 1;
}

double ShadowDepth(double jdTT) {
  // The Sun's centre casts the shadow: the tables' half-light moment is Io's centre on that
  // cone.
  const Vec3 jupiter = JupiterPosition(jdTT);
  return CylinderDepth(IoFromJupiter(jdTT), Unit(jupiter), JupiterPole(jdTT), Length(jupiter));
}

double OccultDepth(double jdTT, const Vec3& observer) {
  // The published tables time an occultation at the moment Io's centre meets the cone of
  // visibility: the circular cone from the observer tangent to Jupiter's equatorial radius, not
  // the flattened silhouette. Where the Earth sees Io's orbit opened by a few degrees, Io passes
  // behind the limb a third of a radius off the equator, and the flattened edge would come up to
  // 30 s earlier than the tables.
  const Vec3 sight = Sub(JupiterPosition(jdTT), observer);
  return CylinderDepth(IoFromJupiter(jdTT), Unit(sight), Vec3{}, Length(sight));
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
  if (!(c >= kMinLightSpeed) || !(tFrom != tTo) || std::fabs(tTo - tFrom) > kMaxSkyStep) return false;
  // The theories' span, with the light time's room on either side.
  const double first = JulianDay(kFirstSkyYear - 1, 1, 1), last = JulianDay(kLastSkyYear + 1, 12, 31);
  return std::min(tFrom, tTo) > first && std::max(tFrom, tTo) < last;
}

namespace {

std::vector<IoEvent> FindSkyEventsInSpan(double c, double tFrom, double tTo, double epoch) {
  std::vector<IoEvent> events;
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
    e.visible = IsEclipse(kind) ? !(OccultDepth(te, EarthPosition(to)) < 0) : !(ShadowDepth(te) < 0);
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

}  // namespace

std::vector<IoEvent> FindSkyEvents(double c, double tFrom, double tTo, double epoch) {
  std::vector<IoEvent> events;
  if (!SkySearchesSpan(c, tFrom, tTo)) return events;
  // A long step in pieces of at most kMaxSkySpan days, each searched whole: no event is lost,
  // and the light times stay within reach of a piece.
  const double span = tTo - tFrom;
  const double pieces = std::ceil(std::fabs(span) / kMaxSkySpan);
  for (double i = 0; i < pieces; ++i) {
    const double a = tFrom + span * (i / pieces), b = i + 1 == pieces ? tTo : tFrom + span * ((i + 1) / pieces);
    std::vector<IoEvent> piece = FindSkyEventsInSpan(c, a, b, epoch);
    events.insert(events.end(), piece.begin(), piece.end());
  }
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
