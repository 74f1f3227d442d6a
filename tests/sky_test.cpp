// The real sky against published figures: calendars, Delta T, distances and Io's eclipses as
// almanacs predicted them.
#include "simulation/physics/sky.h"

#include "simulation/physics/model.h"
#include "tests/support/visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace sim::sky;
using sim::EventKind;
using sim::IoEvent;

constexpr double kMinute = 1.0 / 1440;

// The first event of a kind seen in the UT span [from, from + days).
IoEvent FirstEvent(EventKind kind, double fromUT, double days) {
  const double t0 = TTFromUT(fromUT);
  for (const IoEvent& e : FindSkyEvents(kLightSpeed, t0, t0 + days))
    if (e.kind == kind) return e;
  ADD_FAILURE() << "no event in the span";
  return {};
}

TEST(SkyCalendar, JulianDaysOfKnownDates) {
  EXPECT_DOUBLE_EQ(JulianDay(2000, 1, 1, 12), 2451545.0);           // J2000
  EXPECT_DOUBLE_EQ(JulianDay(1676, 11, 9), 2333519.5);              // Gregorian, as France counted
  EXPECT_NEAR(JulianDay(1957, 10, 4, 19, 26, 24), 2436116.31, 1e-9);  // Meeus, example 7.a
  const CivilTime t = CivilFromJulianDay(2333519.5 + 17.0 / 24 + 35.0 / 1440 + 45.0 / 86400);
  EXPECT_EQ(IsoText(t), "1676-11-09T17:35:45");
  // A moment just short of midnight rounds into the next day, month and year.
  EXPECT_EQ(IsoText(CivilFromJulianDay(JulianDay(2016, 12, 31, 23, 59, 59.7))),
            "2017-01-01T00:00:00");
}

TEST(SkyCalendar, ParsesDatesAndRefusesTheRest) {
  double jd = 0;
  ASSERT_TRUE(ParseSkyDate("1676-08-23", jd));
  EXPECT_DOUBLE_EQ(jd, JulianDay(1676, 8, 23));
  ASSERT_TRUE(ParseSkyDate("2016-02-29T23:59", jd));
  EXPECT_DOUBLE_EQ(jd, JulianDay(2016, 2, 29, 23, 59));
  for (const char* bad : {"", "2016-1-01", "2016-13-01", "2015-02-29", "1900-02-29", "2016-04-31",
                          "2016-01-01T24:00", "2016-01-01T12:60", "2016-01-01 12:00",
                          "2016-01-01T12", "0999-12-31", "3000-01-01", "+016-01-01", "２016-01-01"})
    EXPECT_FALSE(ParseSkyDate(bad, jd)) << bad;
}

TEST(SkyTime, DeltaTAsPublished) {
  // Morrison and Stephenson's tables (as Espenak and Meeus tabulate them, and their long-term
  // parabola beyond): one moment inside every polynomial's range that 1000-2999 uses, so that a
  // wrong term anywhere shows.
  const struct {
    int year;
    double seconds, within;
  } kTable[] = {{1000, 1574, 5}, {1200, 736, 5},  {1500, 198, 3},  {1650, 50, 2},   {1750, 13.4, 0.5},
                {1830, 7.7, 0.5}, {1880, -5.0, 0.5}, {1910, 10.4, 0.5}, {1930, 24.1, 0.5},
                {1950, 29.1, 0.3}, {1970, 40.2, 0.3}, {1990, 56.9, 0.3}, {2016, 69.5, 0.5},
                {2100, 202.7, 1}, {2500, 1459.7, 2}, {2999, 4428, 5}};
  for (const auto& row : kTable)
    EXPECT_NEAR(DeltaTSeconds(JulianDay(row.year, 1, 1)), row.seconds, row.within) << row.year;
  // About 15 s in 1676; observed 68-69 s in 2016-2019.
  EXPECT_NEAR(DeltaTSeconds(JulianDay(1676, 9, 1)), 16, 4);
  EXPECT_NEAR(DeltaTSeconds(JulianDay(2016, 7, 1)), 69, 1.5);
  const double jd = JulianDay(2016, 1, 1);
  EXPECT_NEAR(UTFromTT(TTFromUT(jd)), jd, 1e-9);
}

TEST(SkyTime, ParisApparentSolarTime) {
  // 9 m 21 s of longitude plus the equation of time: +15.7 min on 9 November 1676, 17.6 min
  // less on 23 August.
  const double nov = ParisApparentMinusUT(JulianDay(1676, 11, 9, 17)) * 1440;
  const double aug = ParisApparentMinusUT(JulianDay(1676, 8, 23, 20)) * 1440;
  EXPECT_NEAR(nov, 9.35 + 15.7, 0.2);
  EXPECT_NEAR(nov - aug, 17.6, 0.2);
}

TEST(SkyOrbits, EarthJupiterDistancesOf1676) {
  // At the emersions of 23 August and 9 November 1676: about 4.41 and 5.53 AU, as the
  // reconstructions of the 1676 demonstration give them.
  const IoEvent aug = FirstEvent(EventKind::EclipseEnd, JulianDay(1676, 8, 23), 1);
  const IoEvent nov = FirstEvent(EventKind::EclipseEnd, JulianDay(1676, 11, 9), 1);
  EXPECT_NEAR(aug.distance, 4.41, 0.005);
  EXPECT_NEAR(nov.distance, 5.53, 0.005);
  // Both planets at their distances from the Sun.
  const Vec3 j = JupiterPosition(JulianDay(2016, 1, 1));
  EXPECT_NEAR(std::sqrt(j.x * j.x + j.y * j.y + j.z * j.z), 5.2, 0.3);
}

TEST(SkyShadow, TheCylinderHasJupitersEquatorialAndPolarRadii) {
  // The axis along x, the pole along z: the edge lies 71,492 km out in the equator's
  // direction and 66,854 km out in the pole's (IAU radii).
  const Vec3 axis{1, 0, 0}, pole{0, 0, 1};
  const auto at = [&](double along, double y, double z) {
    return CylinderDepth({along / kKmPerAu, y / kKmPerAu, z / kKmPerAu}, axis, pole);
  };
  EXPECT_NEAR(at(1e6, 71492, 0), 0, 1e-9);
  EXPECT_NEAR(at(1e6, 0, 66854), 0, 1e-9);
  EXPECT_NEAR(at(1e6, 0, -66854), 0, 1e-9);
  EXPECT_GT(at(1e6, 0, 69000), 0);   // outside the flattened section, inside a round one
  EXPECT_LT(at(1e6, 71000, 0), 0);
  EXPECT_LT(at(4e5, 0, 0), 0);       // on the axis behind Jupiter
  EXPECT_GT(at(-4e5, 0, 0), 0);      // on the Sun's side nothing is dark
  // A pole tilted 30 degrees towards the axis: the silhouette's polar radius is
  // sqrt(Rp^2 cos^2 + Re^2 sin^2), between the two.
  const double tilt = 30 * M_PI / 180;
  const Vec3 tilted{std::sin(tilt), 0, std::cos(tilt)};
  const double seen = std::hypot(66854.0 * std::cos(tilt), 71492.0 * std::sin(tilt));
  EXPECT_NEAR(CylinderDepth({1e6 / kKmPerAu, 0, seen / kKmPerAu}, axis, tilted), 0, 1e-9);
}

struct Published {
  int year, month, day, hour, minute;
  EventKind kind;
};

// Sky & Telescope, "Phenomena of Jupiter's Moons", January 2016 and January 2019 ("These
// predictions are courtesy IMCCE / Paris Observatory"); mid-times, UT, to the minute.
// I.Ec.D is Io's eclipse start, I.Oc.R its occultation's end.
const Published kAlmanac[] = {
    {2016, 1, 1, 15, 39, EventKind::EclipseStart},    {2016, 1, 1, 19, 6, EventKind::OccultationEnd},
    {2016, 1, 3, 10, 7, EventKind::EclipseStart},     {2016, 1, 3, 13, 34, EventKind::OccultationEnd},
    {2016, 1, 5, 4, 36, EventKind::EclipseStart},     {2016, 1, 5, 8, 1, EventKind::OccultationEnd},
    {2016, 1, 6, 23, 4, EventKind::EclipseStart},     {2016, 1, 7, 2, 29, EventKind::OccultationEnd},
    {2016, 1, 8, 17, 32, EventKind::EclipseStart},    {2016, 1, 8, 20, 56, EventKind::OccultationEnd},
    {2016, 1, 10, 12, 1, EventKind::EclipseStart},    {2016, 1, 10, 15, 24, EventKind::OccultationEnd},
    {2019, 1, 1, 4, 8, EventKind::EclipseStart},      {2019, 1, 1, 6, 55, EventKind::OccultationEnd},
    {2019, 1, 2, 22, 36, EventKind::EclipseStart},    {2019, 1, 3, 1, 25, EventKind::OccultationEnd},
    {2019, 1, 4, 17, 5, EventKind::EclipseStart},     {2019, 1, 4, 19, 55, EventKind::OccultationEnd},
    {2019, 1, 6, 11, 33, EventKind::EclipseStart},    {2019, 1, 6, 14, 25, EventKind::OccultationEnd},
    {2019, 1, 8, 6, 2, EventKind::EclipseStart},      {2019, 1, 8, 8, 55, EventKind::OccultationEnd},
};

TEST(SkyEvents, WithinTheRoundingOfPublishedPredictions) {
  // The tables round to the minute: a model right to the second is within 30 s of each entry
  // (35 s leaves it five), and the errors of many entries average out near zero.
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (const Published& p : kAlmanac) {
    const double published = JulianDay(p.year, p.month, p.day, p.hour, p.minute);
    const IoEvent e = FirstEvent(p.kind, published - 30 * kMinute, 60 * kMinute);
    const double error = (UTFromTT(e.tObserved) - published) * 86400;
    EXPECT_NEAR(error, 0, 35) << p.year << "-" << p.month << "-" << p.day << " "
                              << sim::EventKindName(p.kind) << " seen "
                              << IsoText(CivilFromJulianDay(UTFromTT(e.tObserved)));
    const int kind = p.kind == EventKind::EclipseStart ? 0 : 1;
    sum[kind] += error;
    ++count[kind];
  }
  ASSERT_EQ(count[0], 11);
  ASSERT_EQ(count[1], 11);
  EXPECT_NEAR(sum[0] / count[0], 0, 10) << "eclipse starts";
  // Against Jupiter's flattened silhouette the ends of January 2019 would come 20-30 s early.
  EXPECT_NEAR(sum[1] / count[1], 0, 10) << "occultation ends";
}

TEST(SkyPositions, MeeusExample44b) {
  // Meeus, "Astronomical Algorithms", example 44.b: 1992 December 16, 0h UT, Io at X = -3.4502,
  // Y = +0.2137 Jupiter radii (the theory's 71,398 km), X to the west along Jupiter's equator
  // as the Earth sees it, Y to Jupiter's north, each body where its light left it.
  const double t = TTFromUT(JulianDay(1992, 12, 16));
  const Vec3 earth = EarthPosition(t);
  const auto minus = [](const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  const auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const auto io = [](double x) {
    const Vec3 j = JupiterPosition(x), o = IoFromJupiter(x);
    return Vec3{j.x + o.x, j.y + o.y, j.z + o.z};
  };
  const double c = 299792.458 * 86400 / 149597870.7;  // AU per day
  double tj = t, ti = t;
  for (int i = 0; i < 8; ++i) {
    tj = t - std::sqrt(dot(minus(JupiterPosition(tj), earth), minus(JupiterPosition(tj), earth))) / c;
    ti = t - std::sqrt(dot(minus(io(ti), earth), minus(io(ti), earth))) / c;
  }
  const Vec3 sight = minus(JupiterPosition(tj), earth);
  const double distance = std::sqrt(dot(sight, sight));
  const Vec3 s{sight.x / distance, sight.y / distance, sight.z / distance};
  const Vec3 pole = JupiterPole(t);
  Vec3 north = {pole.x - dot(pole, s) * s.x, pole.y - dot(pole, s) * s.y, pole.z - dot(pole, s) * s.z};
  const double n = std::sqrt(dot(north, north));
  north = {north.x / n, north.y / n, north.z / n};
  const Vec3 west{s.y * north.z - s.z * north.y, s.z * north.x - s.x * north.z,
                  s.x * north.y - s.y * north.x};
  const Vec3 v = minus(io(ti), earth);
  const double radius = 71398 / 149597870.7;
  EXPECT_NEAR(distance * dot(v, west) / dot(v, s) / radius, -3.4502, 0.002);
  EXPECT_NEAR(distance * dot(v, north) / dot(v, s) / radius, 0.2137, 0.002);
}

TEST(SkyEvents, TheEmersionOf9November1676AsParisRecordedIt) {
  // Paris recorded the emersion at 5 h 35 m 45 s in the evening, apparent solar time. The model
  // sees it at 17:38:10: the theories are good to seconds, the rest is the observation's.
  const IoEvent e = FirstEvent(EventKind::EclipseEnd, JulianDay(1676, 11, 9, 12), 0.5);
  const double ut = UTFromTT(e.tObserved);
  const double paris = ut + ParisApparentMinusUT(ut);
  EXPECT_NEAR(paris, JulianDay(1676, 11, 9, 17, 35, 45), 2.5 * kMinute)
      << IsoText(CivilFromJulianDay(paris));
}

TEST(SkyEvents, RoemersDemonstration) {
  // The emersion of about 23 August 1676; 44 revolutions of 1 d 18 h 28 m 34 s (Roemer's
  // period) predict the one of 9 November; the Earth, 1.1 AU farther away, sees it about ten
  // minutes later.
  const IoEvent aug = FirstEvent(EventKind::EclipseEnd, JulianDay(1676, 8, 23), 1);
  const IoEvent nov = FirstEvent(EventKind::EclipseEnd, JulianDay(1676, 11, 9), 1);
  EXPECT_EQ(nov.n - aug.n, 44);
  const double period = 1 + (18 + (28 + 34.0 / 60) / 60) / 24;
  const double late = (nov.tObserved - (aug.tObserved + 44 * period)) / kMinute;
  EXPECT_GT(late, 9);
  EXPECT_LT(late, 12);
  // Without the light time the same two eclipses keep the period to well within that.
  EXPECT_LT(std::fabs((nov.tEmitted - aug.tEmitted) / 44 - 1.7698606) / kMinute * 44, 3.5);
}

TEST(SkyEvents, StepsFindWhatOneSearchFinds) {
  const double from = TTFromUT(JulianDay(2019, 6, 1));
  const std::vector<IoEvent> whole = FindSkyEvents(kLightSpeed, from, from + 6, from);
  ASSERT_GE(whole.size(), 12u);
  std::vector<IoEvent> steps, back;
  for (double t = 0; t < 6 - 1e-9; t += 0.13)
    for (const IoEvent& e : FindSkyEvents(kLightSpeed, from + t, from + std::min(t + 0.13, 6.0), from))
      steps.push_back(e);
  for (const IoEvent& e : FindSkyEvents(kLightSpeed, from + 6, from, from)) back.insert(back.begin(), e);
  ASSERT_EQ(steps.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(steps[i].kind, whole[i].kind);
    EXPECT_EQ(steps[i].n, whole[i].n);
    EXPECT_NEAR(steps[i].tObserved, whole[i].tObserved, 1e-9);
    // The run's own time: days from its start.
    EXPECT_GE(whole[i].tObserved, 0);
    EXPECT_LT(whole[i].tObserved, 6);
  }
  // Backwards: the same events, met in the reverse order.
  ASSERT_EQ(back.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_NEAR(back[i].tObserved, whole[i].tObserved, 1e-9);
}

TEST(SkyEvents, ALongStepIsSearchedInPieces) {
  // 500 days in one step (longer than one search reaches) and in steps of a day: the same events.
  const double from = TTFromUT(JulianDay(2019, 6, 1));
  const std::vector<IoEvent> whole = FindSkyEvents(kLightSpeed, from, from + 500, from);
  std::vector<IoEvent> days;
  for (int d = 0; d < 500; ++d)
    for (const IoEvent& e : FindSkyEvents(kLightSpeed, from + d, from + d + 1, from)) days.push_back(e);
  ASSERT_GT(days.size(), 1000u);
  ASSERT_EQ(whole.size(), days.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].kind, days[i].kind);
    EXPECT_EQ(whole[i].n, days[i].n);
    EXPECT_NEAR(whole[i].tObserved, days[i].tObserved, 1e-9);
  }
}

TEST(SkyEvents, VisibleUnlessTheOtherPhenomenonHidesIt) {
  // A year from 2016: before opposition (8 March) the eclipse ends fall inside occultations,
  // after it the starts; an occultation's start or end in the shadow cannot be seen either.
  const double from = TTFromUT(JulianDay(2016, 1, 1));
  iotest::ExpectVisibleUnlessTheOtherHidesIt(FindSkyEvents(kLightSpeed, from, from + 365, from), 10);
}

TEST(SkyEvents, ReducedLightSpeedDelaysByTheFactor) {
  // With the light ten times slower each eclipse is seen nine light times later.
  const double from = TTFromUT(JulianDay(2016, 3, 1));
  const IoEvent fast = FindSkyEvents(kLightSpeed, from, from + 3).front();
  for (const IoEvent& slow : FindSkyEvents(kLightSpeed / 10, from, from + 30)) {
    if (slow.kind != fast.kind || slow.n != fast.n) continue;
    EXPECT_NEAR(slow.tEmitted, fast.tEmitted, 1e-6);
    EXPECT_NEAR(slow.delay / fast.delay, 10, 0.05);
    return;
  }
  FAIL() << "the slow eclipse was not found";
}

TEST(SkyEvents, TheLightTimeIsSolvedForWhereTheEarthIsWhenTheLightArrives) {
  // At a thousandth of the speed the light takes a month, and the Earth moves half an AU
  // meanwhile: t_o - t_e = |Earth(t_o) - Io(t_e)| / c must hold where it arrives.
  const double c = kLightSpeed / 1000;
  const double from = TTFromUT(JulianDay(2016, 3, 1));
  for (const IoEvent& e : FindSkyEvents(c, from, from + 3)) {
    const Vec3 earth = EarthPosition(e.tObserved);
    const Vec3 jupiter = JupiterPosition(e.tEmitted), io = IoFromJupiter(e.tEmitted);
    const double dx = jupiter.x + io.x - earth.x, dy = jupiter.y + io.y - earth.y,
                 dz = jupiter.z + io.z - earth.z;
    EXPECT_NEAR(e.tObserved - e.tEmitted, std::sqrt(dx * dx + dy * dy + dz * dz) / c, 1e-8);
    EXPECT_GT(e.delay, 25);
  }
}

TEST(SkyMeasurement, RecoversTheLightTimeFrom400Days) {
  const double from = TTFromUT(JulianDay(2016, 1, 1));
  std::vector<IoEvent> events = FindSkyEvents(kLightSpeed, from, from + 400, from);
  SkyEclipseFit fit;
  for (const IoEvent& e : events) fit.Add(e);
  const sim::Measurement m = fit.Result();
  ASSERT_TRUE(m.valid) << static_cast<int>(m.reason);
  EXPECT_GT(m.eclipses, 200);
  // 499.004784 s per AU, within 1 %.
  EXPECT_NEAR(m.k * 86400, 499.004784, 4.99);
  // Jupiter's uneven motion moves the mean over 400 days by seconds.
  EXPECT_NEAR(m.period, 1.7698606, 2e-4);
  // The idealised fit, T0 + n P + D k on the same events, is thrown off by the geometry.
  const sim::Measurement naive = sim::MeasureLightSpeed(events);
  ASSERT_TRUE(naive.valid);
  EXPECT_GT(std::fabs(naive.k * 86400 - 499.004784), 4.99);
}

TEST(SkyMeasurement, TooFewEclipsesOrNoChangeOfDistance) {
  const double from = TTFromUT(JulianDay(2016, 1, 1));
  SkyEclipseFit fit;
  for (const IoEvent& e : FindSkyEvents(kLightSpeed, from, from + 3, from)) fit.Add(e);
  EXPECT_FALSE(fit.Result().valid);
  EXPECT_NE(fit.Result().reason, sim::NoMeasurement::None);
}

TEST(SkyEvents, NoSearchOutsideTheTheoriesOrForUnusableSpans) {
  const double t = JulianDay(2016, 1, 1);
  EXPECT_TRUE(FindSkyEvents(kLightSpeed, t, std::nan("")).empty());
  EXPECT_TRUE(FindSkyEvents(kLightSpeed, t, t + 5000).empty());            // too long a step
  EXPECT_TRUE(FindSkyEvents(kLightSpeed / 5000, t, t + 3).empty());        // the Earth outruns it
  EXPECT_TRUE(FindSkyEvents(kLightSpeed, JulianDay(3100, 1, 1), JulianDay(3100, 1, 3)).empty());
  EXPECT_FALSE(FindSkyEvents(kLightSpeed, t, t + 3).empty());
}

}  // namespace

namespace {

// The bodies the scene draws: the model of a sky run at a moment `minutes` from the published
// eclipse of 1 January 2016, 15:39 UT.
sim::Evaluation SceneAt(double minutes, bool perceived, bool coRotating = false) {
  sim::ModelState m;
  m.Sky = true;
  m.SkyEpoch = TTFromUT(JulianDay(2016, 1, 1, 15, 39));
  m.SimTime = minutes * kMinute;
  m.LightSpeed = kLightSpeed;
  m.CoRotating = coRotating;
  return sim::ComputeBodies(m, perceived);
}

TEST(SkyScene, ThePerceivedIoVanishesWhenTheAlmanacSaysTheTrueOneALightTimeEarlier) {
  EXPECT_FALSE(SceneAt(-1, true).Moons[sim::kIo].InShadow);
  EXPECT_TRUE(SceneAt(1, true).Moons[sim::kIo].InShadow);
  // 5.04 AU at 499 s per AU: the true Io entered the shadow 41.9 minutes before.
  EXPECT_FALSE(SceneAt(-43, false).Moons[sim::kIo].InShadow);
  EXPECT_TRUE(SceneAt(-41, false).Moons[sim::kIo].InShadow);
  EXPECT_NEAR(SceneAt(0, true).LightDelay / kMinute, 41.9, 0.2);
}

TEST(SkyScene, CoRotatingViewTurnsWithTheRealJupiter) {
  for (double minutes : {0.0, 60 * 24 * 100.0}) {
    const sim::Evaluation e = SceneAt(minutes, false, true);
    const sim::Evaluation inertial = SceneAt(minutes, false);
    EXPECT_NEAR(e.JupiterY, 0, 1e-12);
    EXPECT_NEAR(e.JupiterX, std::hypot(inertial.JupiterX, inertial.JupiterY), 1e-12);
    // The Earth keeps its distance from the Sun and from Jupiter.
    EXPECT_NEAR(std::hypot(e.EarthX, e.EarthY), std::hypot(inertial.EarthX, inertial.EarthY), 1e-12);
    EXPECT_NEAR(std::hypot(e.EarthX - e.JupiterX, e.EarthY - e.JupiterY),
                std::hypot(inertial.EarthX - inertial.JupiterX, inertial.EarthY - inertial.JupiterY),
                1e-12);
  }
  // In January 2016 Jupiter stood 5.4 AU from the Sun, not at the circle's 5.2.
  EXPECT_NEAR(SceneAt(0, false, true).JupiterX, 5.43, 0.03);
}

}  // namespace
