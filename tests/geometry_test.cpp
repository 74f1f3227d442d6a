// The geometry of the circles: places, angles and their rates against the closed forms.
#include "simulation/physics/geometry.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOmegaEarth = 0.017202423838958484;
constexpr double kOmegaJupiter = 0.0014467976315356169;
constexpr double kOmegaIo = 3.549822207446094;
// A second moon, slower, with its own shadow.
constexpr double kOmegaOther = 2 * kPi / 3.55;

Orbits TwoMoons() {
  Orbits o;
  o.OmegaEarth = kOmegaEarth;
  o.OmegaJupiter = kOmegaJupiter;
  o.Moons[0] = {kOmegaIo, 0.17};
  o.Moons[1] = {kOmegaOther, 0.106};
  o.MoonCount = 2;
  return o;
}

TEST(GeometryTest, BodiesAtPutsEveryBodyOnItsCircle) {
  const Orbits o = TwoMoons();
  struct Case {
    double t, emitted;
    bool coRotating;
  };
  for (const Case c : {Case{0, 0, false}, Case{123.4, 123.4, false}, Case{123.4, 100.1, false},
                       Case{-987.6, -1000, true}, Case{5000, 4970.5, true}}) {
    SCOPED_TRACE(testing::Message() << c.t << " " << c.emitted << " " << c.coRotating);
    const Geometry g = BodiesAt(o, c.t, c.emitted, c.coRotating);
    // The co-rotating frame is turned by Jupiter's own angle at emission, so subtracting it leaves
    // Jupiter at angle 0 whatever the time.
    const double frame = c.coRotating ? kOmegaJupiter * c.emitted : 0;
    EXPECT_EQ(g.t, c.t);
    EXPECT_EQ(g.emitted, c.emitted);
    EXPECT_NEAR(g.earthX, std::cos(kOmegaEarth * c.t - frame), 1e-12);
    EXPECT_NEAR(g.earthY, std::sin(kOmegaEarth * c.t - frame), 1e-12);
    EXPECT_NEAR(g.jupiterX, 5.2 * std::cos(kOmegaJupiter * c.emitted - frame), 1e-12);
    EXPECT_NEAR(g.jupiterY, 5.2 * std::sin(kOmegaJupiter * c.emitted - frame), 1e-12);
    EXPECT_NEAR(g.sightLine, std::atan2(g.jupiterY - g.earthY, g.jupiterX - g.earthX), 1e-15);
    const double omegas[] = {kOmegaIo, kOmegaOther};
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(g.moons[i].angle, omegas[i] * c.emitted - frame, 1e-9) << i;
      // A shadow is measured from Jupiter's direction, so the frame's turn cancels and one formula
      // serves both frames.
      EXPECT_NEAR(g.moons[i].shadow, (omegas[i] - kOmegaJupiter) * c.emitted, 1e-9) << i;
    }
    // The law of cosines with radii 1 and 5.2 needs both planets at one moment, so the distance is
    // compared only when emitted equals t.
    if (c.emitted == c.t) {
      const double gap = (kOmegaJupiter - kOmegaEarth) * c.t;
      EXPECT_NEAR(g.distance, std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos(gap)), 1e-12);
    }
  }
  // Turning with Jupiter leaves it on the x axis, exactly.
  const Geometry g = BodiesAt(o, 77, 76, true);
  // Exact comparison works because cos(0) is 1 and sin(0) is 0; an angle with rounding left in it
  // would fail.
  EXPECT_EQ(g.jupiterAngle, 0.0);
  EXPECT_EQ(g.jupiterX, 5.2);
  EXPECT_EQ(g.jupiterY, 0.0);
}

// The event search follows the rates: they must be the slopes of the angles by observed time.
TEST(GeometryTest, BodiesSeenSolvesTheLightTimeAndItsRatesAreTheSlopes) {
  const Orbits o = TwoMoons();
  // Larger factors slow the light: at 30000, c is 0.00576 and a distance near 5.2 takes about 900
  // units of time, so a light-time term left out of the rates would stand out.
  for (double factor : {1.0, 1000.0, 30000.0}) {
    const double c = 172.8 / factor;
    for (double t : {0.0, 17.3, 200.0, 333.3, 5000.25}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << " t " << t);
      const Geometry g = BodiesSeen(o, t, c);
      const double gap = (kOmegaJupiter - kOmegaEarth) * t;
      const double distance = std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos(gap));
      EXPECT_NEAR(g.distance, distance, 1e-12);
      // The delay comes from the distance with both planets at t, in one step without iteration.
      // Jupiter is then placed at emitted, so g.distance is not the gap between the returned
      // positions.
      EXPECT_NEAR(g.emitted, t - distance / c, 1e-9);
      EXPECT_NEAR(g.jupiterX, 5.2 * std::cos(kOmegaJupiter * g.emitted), 1e-12);
      const double h = 1e-5;
      const Geometry before = BodiesSeen(o, t - h, c), after = BodiesSeen(o, t + h, c);
      for (int i = 0; i < 2; ++i) {
        const double shadowSlope = (after.moons[i].shadow - before.moons[i].shadow) / (2 * h);
        const auto occult = [i](const Geometry& x) {
          return x.moons[i].angle - x.sightLine;
        };
        // atan2 jumps by a whole turn where the sight line crosses the negative x axis; remainder
        // takes that turn out of the small difference.
        const double occultSlope =
            std::remainder(occult(after) - occult(before), 2 * kPi) / (2 * h);
        EXPECT_NEAR(g.moons[i].shadowRate, shadowSlope, 1e-5 * (1 + std::fabs(shadowSlope))) << i;
        EXPECT_NEAR(g.moons[i].occultRate, occultSlope, 1e-5 * (1 + std::fabs(occultSlope))) << i;
      }
    }
  }
}

TEST(GeometryTest, ReduceAngleKeepsTheHalfTurnsAndRefusesNonNumbers) {
  // Both half turns belong to the range, so pi is not folded onto -pi or back.
  EXPECT_EQ(ReduceAngle(kPi), kPi);
  EXPECT_EQ(ReduceAngle(-kPi), -kPi);
  EXPECT_NEAR(ReduceAngle(3 * kPi + 0.5), -kPi + 0.5, 1e-12);
  EXPECT_NEAR(ReduceAngle(-7.5), -7.5 + 2 * kPi, 1e-15);
  EXPECT_TRUE(std::isnan(ReduceAngle(INFINITY)));
  EXPECT_TRUE(std::isnan(ReduceAngle(NAN)));
}

}  // namespace
}  // namespace sim
