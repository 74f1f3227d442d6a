// The real sky: the Earth, Jupiter and Io on the dates they really were, from published theories,
// and Io's eclipses and occultations as the Earth sees them with the real (or a reduced) speed of
// light. Pure functions; nothing is drawn. Times are Julian days: TT for the theory, UT for the
// user's clock.
#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "simulation/physics/constants.h"
#include "simulation/physics/events.h"

namespace sim::sky {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// ---- Calendar and time scales

// The Julian day of a Gregorian date and time (proleptic before 1582; France used it in 1676).
double JulianDay(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The Gregorian date and time of a Julian day, rounded to the whole second.
CivilTime CivilFromJulianDay(double jd);
// "YYYY-MM-DDTHH:MM:SS"; years outside 0..9999 keep their sign and digits.
std::string IsoText(const CivilTime& t);
// "YYYY-MM-DD HH:MM" for the scene.
std::string MinuteText(const CivilTime& t);

// Parses "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" (UT) into a Julian day (UT). False for anything
// else, for a date that does not exist, or outside the years 1000..2999.
bool ParseSkyDate(const std::string& text, double& jdUT);
constexpr int kFirstSkyYear = 1000;
constexpr int kLastSkyYear = 2999;
// The sky's span, Julian days TT: 1000-01-01 0h UT to the end of 2999-12-31 UT; and its first
// and last day as the user reads them ("1000-01-01", "2999-12-31").
double FirstSkyMoment();
double LastSkyMoment();
std::string FirstSkyDateText();
std::string LastSkyDateText();

// TT - UT in seconds, from Espenak and Meeus, "Polynomial Expressions for Delta T" (NASA, Five
// Millennium Canon of Solar Eclipses), as a function of the Julian day (either scale).
double DeltaTSeconds(double jd);
double TTFromUT(double jdUT);
double UTFromTT(double jdTT);

// Paris apparent solar time minus UT, in days: Paris's longitude (2° 20' 14" E, 9 m 21 s)
// plus the equation of time (Meeus, "Astronomical Algorithms", ch. 28, from the Sun's mean
// longitude and apparent right ascension).
double ParisApparentMinusUT(double jdUT);

// ---- Positions: heliocentric, ecliptic and equinox J2000, AU; t in Julian days TT.

// The Earth and Jupiter from the VSOP87B series (Bretagnon and Francou 1988), truncated: over
// 1000-2999 the terms left out sum to at most 1e-5 rad in Jupiter's longitude and latitude (2",
// a quarter second of Io's time) and 3e-5 AU in its radius, 1e-5 rad and 1e-5 AU for the Earth's.
// Taken from Chebyshev polynomials fitted to the series on fixed spans of days (1e-13 AU from
// the series); the *Series functions evaluate the series themselves.
Vec3 EarthPosition(double jdTT);
Vec3 JupiterPosition(double jdTT);
Vec3 EarthSeriesPosition(double jdTT);
Vec3 JupiterSeriesPosition(double jdTT);
// Jupiter's north pole (unit vector), from the IAU WGCCRE report on cartographic coordinates
// and rotational elements.
Vec3 JupiterPole(double jdTT);
// Io about Jupiter's centre (AU): Lieske's E5 theory in full as given in Meeus, "Astronomical
// Algorithms", ch. 44 (higher accuracy): every periodic term of Io's longitude, latitude and
// radius, its longitude reckoned through Jupiter's orbit as the theory defines it, its radius
// in the theory's unit (71,398 km).
Vec3 IoFromJupiter(double jdTT);
// Io's revolution number: whole turns of its longitude about Jupiter's from the anti-solar
// direction (eclipses of one revolution share it).
std::int64_t IoRevolution(double jdTT);

// Jupiter's IAU equatorial and polar radii.
constexpr double kJupiterEquatorialKm = 71492;
constexpr double kJupiterPolarKm = 66854;

// How deep point d (from Jupiter's centre, AU) lies in the cylinder of Jupiter's flattened
// section along direction `axis` (away from the light or the observer), for Jupiter's pole (a
// zero pole: the round section of the equatorial radius): below 0 inside, 0 on the edge, above 0 outside; a point on the near side is outside. With a
// finite `apex` (AU) the cylinder is the cone from a point that far before Jupiter's centre,
// tangent to Jupiter: the shadow the Sun's centre casts, the limb as an observer sees it.
double CylinderDepth(const Vec3& d, const Vec3& axis, const Vec3& pole,
                     double apex = std::numeric_limits<double>::infinity());
// Io's place in the shadow cylinder behind Jupiter (flattened like Jupiter): below 0 inside,
// 0 on the edge (the half-light moment), above 0 outside (in Jupiter equatorial radii of the
// distance from the axis, scaled). Io in front of Jupiter is outside.
double ShadowDepth(double jdTT);
// Io behind Jupiter's disc as seen from `observer` at that time (the same measure), against the
// circular cone of visibility the published tables use.
double OccultDepth(double jdTT, const Vec3& observer);

// When the Earth sees light that left Io at tEmitted (TT), for the light speed c (AU/day):
// t = tEmitted + |Earth(t) - Io(tEmitted)| / c, solved.
double ObservedTime(double tEmitted, double c);
// When the light the Earth receives at tObserved left Jupiter's centre.
double EmittedTime(double tObserved, double c);
double EarthJupiterDistance(double jdTT);

// The events the Earth sees between observed times tFrom (included) and tTo (excluded), Julian
// days TT, in the order a run from tFrom to tTo meets them. Times in the events are Julian days
// TT; `epoch` is subtracted from them (a run's time is days since its start). A span longer than
// kMaxSkySpan days is searched in pieces of at most that, up to kMaxSkyStep days; light speeds
// below kMinLightSpeed, longer spans (they would hold up the run for seconds) and times outside
// the theories' span give none.
std::vector<IoEvent> FindSkyEvents(double c, double tFrom, double tTo, double epoch = 0);
bool SkySearchesSpan(double c, double tFrom, double tTo);
constexpr double kMaxSkySpan = 400;
constexpr double kMaxSkyStep = 4096;
// The Earth never outruns the light: below this the light time has no single solution.
constexpr double kMaxSkyFactor = 1000;
constexpr double kMinLightSpeed = kLightSpeed / kMaxSkyFactor;

// The measurement in the sky. Jupiter's uneven motion and Io's periodic term move the
// eclipses by as many minutes as the light time does, so T0 + n P + D k is biased. What the
// geometry leaves is fitted instead: the observed time minus the time the eclipse happens at
// Jupiter (the theory's own geometric time), against the Earth-Jupiter distance, one constant
// per kind; P from the geometric times against n.
class SkyEclipseFit {
 public:
  void Add(const IoEvent& e);
  Measurement Result() const;
  int Count() const { return count_; }

 private:
  struct Group {
    double count = 0, d = 0, r = 0, dd = 0, dr = 0;  // means and co-moments of distance, residual
    double n = 0, g = 0, nn = 0, ng = 0;             // of revolution, geometric time
  };
  Group groups_[2];
  int count_ = 0;
  bool haveFirst_ = false;
  std::int64_t firstN_ = 0;
  double firstG_ = 0;
  std::set<std::int64_t> revolutions_;  // a sky run sees a few hundred eclipses a year
};

}  // namespace sim::sky
