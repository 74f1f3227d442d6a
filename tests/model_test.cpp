#include "simulation/physics/model.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOmegaEarth = 0.017202423838958484;
constexpr double kOmegaJupiter = 0.0014467976315356169;
constexpr double kOmegaIo = 3.549822207446094;
constexpr double kHalfAngle = 0.17002271616817266;
// Earth and Jupiter line up again after this many days.
const double kSynodic = 2 * kPi / (kOmegaEarth - kOmegaJupiter);

// Earth-Jupiter distance by the law of cosines, independent of the positions the model keeps.
double ClosedDistance(double earthTime, double jupiterTime) {
  const double gap = kOmegaJupiter * jupiterTime - kOmegaEarth * earthTime;
  return std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos(gap));
}

// The plain reduction loop, for comparison.
double LoopNormalise(double s) {
  if (s > 0) {
    while (s > kPi) s -= 2 * kPi;
  } else {
    while (s < -kPi) s += 2 * kPi;
  }
  return s;
}

class Model : public ::testing::Test {
 protected:
  ModelState model;

  void SetUp() override { SetModelConstants(model); }

  MoonOrbit& Io() { return model.Moons[kIo]; }

  // One pass that, as a step does, takes its places, light delay and distance into the model.
  Evaluation Evaluate(bool perceived) {
    const Evaluation e = ComputeBodies(model, perceived);
    ApplyEvaluation(model, e, perceived);
    return e;
  }

  Evaluation TrueAt(double t) {
    model.SimTime = t;
    model.FirstStep = true;
    return Evaluate(false);
  }

};

TEST_F(Model, ConstantsAreTheTableValues) {
  EXPECT_EQ(model.OmegaEarth, kOmegaEarth);
  EXPECT_EQ(model.OmegaJupiter, kOmegaJupiter);
  ASSERT_EQ(model.MoonCount, 1);
  EXPECT_EQ(Io().Omega, kOmegaIo);
  EXPECT_EQ(Io().ShadowHalfAngle, kHalfAngle);
}

TEST_F(Model, PositionsDistanceAndDiscScaleFollowTheOrbits) {
  struct Case {
    double time;
    double distance;  // NaN: only the closed form
    int scale;        // 0: only the closed form
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0, 4.2, 10},
      {kSynodic, 4.2, 10},
      {kSynodic / 2, 6.2, 7},
      {-kSynodic / 2, 6.2, 7},
      {1.5 * kSynodic, 6.2, 7},
      {kSynodic / 4, nan, 0},
      {123.4, nan, 0},
      {-987.6, nan, 0},
  };
  for (const Case& c : cases) {
    const Evaluation e = TrueAt(c.time);
    const double d = ClosedDistance(c.time, c.time);
    if (!std::isnan(c.distance)) {
      EXPECT_NEAR(d, c.distance, 1e-12) << c.time;
    }
    EXPECT_NEAR(e.Distance, d, 1e-12) << c.time;
    EXPECT_EQ(e.DiscScale, c.scale ? c.scale : static_cast<int>(std::lround(41.6 / d))) << c.time;
    EXPECT_EQ(e.JupiterAngle, kOmegaJupiter * c.time);
    EXPECT_NEAR(e.EarthX, std::cos(kOmegaEarth * c.time), 1e-15);
    EXPECT_NEAR(e.EarthY, std::sin(kOmegaEarth * c.time), 1e-15);
    EXPECT_NEAR(e.JupiterX, 5.2 * std::cos(kOmegaJupiter * c.time), 1e-14);
    EXPECT_NEAR(e.JupiterY, 5.2 * std::sin(kOmegaJupiter * c.time), 1e-14);
    ASSERT_EQ(e.MoonCount, 1);
    EXPECT_EQ(e.Moons[kIo].Angle, kOmegaIo * c.time);
    EXPECT_EQ(model.PrevDistance, e.Distance);
  }
  // Over several synodic periods the scale stays 7..10 and matches the closed form.
  for (double t = -1000; t < 3000; t += 3.7) {
    const Evaluation e = TrueAt(t);
    EXPECT_GE(e.DiscScale, 7) << t;
    EXPECT_LE(e.DiscScale, 10) << t;
    EXPECT_GE(e.Distance, 4.2 - 1e-12);
    EXPECT_LE(e.Distance, 6.2 + 1e-12);
  }
}

TEST_F(Model, LightDelayAndThePerceivedPositions) {
  struct Case {
    double factor;
    double low, high;  // days
  };
  const Case cases[] = {{1, 4.2 / 172.8, 6.2 / 172.8}, {1000, 24.3, 35.9}};
  for (const Case& c : cases) {
    model.LightSpeed = 172.8 / c.factor;
    EXPECT_NEAR(TrueAt(0).Distance / model.LightSpeed, 4.2 * c.factor / 172.8, 1e-12);
    EXPECT_NEAR(model.LightDelay, 4.2 * c.factor / 172.8, 1e-12);
    TrueAt(kSynodic / 2);
    EXPECT_NEAR(model.LightDelay, 6.2 * c.factor / 172.8, 1e-10);
    for (double t = 0; t < 2 * kSynodic; t += 5.3) {
      const Evaluation e = TrueAt(t);
      const double delay = model.LightDelay;
      EXPECT_GE(delay, c.low - 1e-3) << t;
      EXPECT_LE(delay, c.high + 1e-3) << t;
      // The perceived pass: Earth now, Jupiter and Io one light time earlier, not iterated.
      const Evaluation p = Evaluate(true);
      const double seen = t - delay;
      EXPECT_NEAR(p.JupiterAngle, kOmegaJupiter * seen, 1e-12);
      EXPECT_NEAR(p.EarthX, std::cos(kOmegaEarth * t), 1e-15);
      EXPECT_NEAR(p.JupiterX, 5.2 * std::cos(kOmegaJupiter * seen), 1e-12);
      EXPECT_NEAR(p.Moons[kIo].Angle, kOmegaIo * seen, 1e-9);
      EXPECT_NEAR(p.Distance, ClosedDistance(t, seen), 1e-12);
      EXPECT_NEAR(model.LightDelay, p.Distance / model.LightSpeed, 1e-12);
      EXPECT_EQ(model.PrevDistance, e.Distance) << "the perceived pass keeps PrevDistance";
      EXPECT_EQ(p.RelVelocity, 0.0);
    }
  }
  // A negative speed of light shows the future.
  model.LightSpeed = -0.1728;
  TrueAt(100);
  EXPECT_LT(model.LightDelay, 0);
  const Evaluation p = Evaluate(true);
  EXPECT_GT(p.JupiterAngle, kOmegaJupiter * 100);
}

// With the Earth and Jupiter held on the +x axis, Io's angle is the time itself, so the shadow
// and the line of sight are met exactly at the half-angle.
TEST_F(Model, EclipseIsStrictAndOccultationInclusiveAtTheHalfAngle) {
  model.OmegaEarth = 0;
  model.OmegaJupiter = 0;
  Io().Omega = 1;
  const double h = Io().ShadowHalfAngle;
  struct Case {
    double ioAngle;
    bool inShadow, visible;
  };
  const Case cases[] = {
      {h, false, false},                             // on the edge: occulted, not eclipsed
      {-h, false, false},
      {std::nextafter(h, 0.0), true, false},         // inside the shadow
      {std::nextafter(-h, 0.0), true, false},
      {std::nextafter(h, 1.0), false, true},         // just clear of both
      {std::nextafter(-h, -1.0), false, true},
      {0, true, false},
      {kPi, false, true},                            // in front of Jupiter
      {-kPi, false, true},
      {kPi / 2, false, true},
  };
  for (const Case& c : cases) {
    const MoonSeen io = TrueAt(c.ioAngle).Moons[kIo];
    EXPECT_EQ(io.InShadow, c.inShadow) << c.ioAngle;
    EXPECT_EQ(io.Visible, c.visible) << c.ioAngle;
    EXPECT_EQ(io.OccultAngle, c.ioAngle) << c.ioAngle;
  }
  // Exactly pi and -pi are left as they are.
  EXPECT_EQ(TrueAt(kPi).Moons[kIo].OccultAngle, kPi);
  EXPECT_EQ(TrueAt(-kPi).Moons[kIo].OccultAngle, -kPi);
}

TEST_F(Model, AnglesReduceLikeTheLoopAndHugeTimesFinish) {
  model.OmegaEarth = 0;
  model.OmegaJupiter = 0;
  Io().Omega = 1;
  for (double a : {3 * kPi, -3 * kPi, 7.5, -7.5, 1000.25, -123456.5, 2 * kPi * 65000 + 1}) {
    EXPECT_EQ(TrueAt(a).Moons[kIo].OccultAngle, LoopNormalise(a)) << a;
    EXPECT_EQ(ReduceAngle(a), LoopNormalise(a)) << a;
  }
  // Far beyond, the reduction is exact rather than step by step; the loop's own rounding has
  // drifted by then, so it is only close.
  const double far = 2 * kPi * 70000 + 1;
  EXPECT_NEAR(TrueAt(far).Moons[kIo].OccultAngle, std::remainder(far, 2 * kPi), 1e-12);
  EXPECT_NEAR(TrueAt(far).Moons[kIo].OccultAngle, LoopNormalise(far), 1e-6);

  SetModelConstants(model);
  const double inf = std::numeric_limits<double>::infinity();
  for (double t : {1e12, -1e15, 1e300, -1e307, -1e308, inf, -inf, std::nan("")}) {
    const Evaluation e = TrueAt(t);
    const MoonSeen& io = e.Moons[kIo];
    if (std::isfinite(Io().Omega * t)) {
      EXPECT_GE(io.OccultAngle, -kPi) << t;
      EXPECT_LE(io.OccultAngle, kPi) << t;
      EXPECT_GE(e.DiscScale, 7) << t;
      EXPECT_LE(e.DiscScale, 10) << t;
    } else {
      // Io's angle is no number any more: it can be neither eclipsed nor seen.
      if (std::isfinite(t)) {
        EXPECT_GE(e.DiscScale, 7) << t;
        EXPECT_LE(e.DiscScale, 10) << t;
      } else {
        EXPECT_EQ(e.DiscScale, 0) << t;
      }
      EXPECT_FALSE(io.InShadow);
      EXPECT_FALSE(io.Visible);
    }
  }
  // An unreachable light time (speed 0) makes the perceived pass meaningless but harmless.
  model.LightSpeed = 0;
  TrueAt(5);
  EXPECT_FALSE(Evaluate(true).Moons[kIo].Visible);
}

TEST_F(Model, CoRotatingViewChangesOnlyThePositions) {
  for (double t = -400; t < 4000; t += 1.37) {
    model.CoRotating = false;
    const Evaluation a = TrueAt(t);
    const double delayA = model.LightDelay;
    const Evaluation pa = Evaluate(true);
    model.CoRotating = true;
    const Evaluation b = TrueAt(t);
    const double delayB = model.LightDelay;
    EXPECT_EQ(b.JupiterAngle, 0.0);
    EXPECT_EQ(b.JupiterX, 5.2);
    EXPECT_EQ(b.JupiterY, 0.0);
    const Evaluation pb = Evaluate(true);
    EXPECT_EQ(pb.JupiterX, 5.2);
    EXPECT_EQ(pb.JupiterAngle, 0.0);
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{pa, pb}}) {
      const MoonSeen &xi = x.Moons[kIo], &yi = y.Moons[kIo];
      EXPECT_EQ(xi.InShadow, yi.InShadow) << t;
      EXPECT_EQ(xi.Visible, yi.Visible) << t;
      EXPECT_EQ(x.DiscScale, y.DiscScale) << t;
      EXPECT_NEAR(x.Distance, y.Distance, 1e-12) << t;
      // Angles near +-pi may land on either end.
      EXPECT_NEAR(std::remainder(xi.OccultAngle - yi.OccultAngle, 2 * kPi), 0, 1e-9) << t;
      // Io keeps its angle from Jupiter, and the Earth its angle from the line to Jupiter.
      EXPECT_NEAR(std::remainder(xi.Angle - x.JupiterAngle - yi.Angle, 2 * kPi), 0, 1e-9) << t;
      EXPECT_NEAR(std::hypot(x.EarthX, x.EarthY), std::hypot(y.EarthX, y.EarthY), 1e-15) << t;
    }
    EXPECT_NEAR(delayA, delayB, 1e-12) << t;
  }
}

TEST(RotatePointTest, TurnsCounterClockwise) {
  double x = 0, y = 0;
  RotatePoint(1, 0, 2, 0, x, y);  // a quarter turn
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 2);
  RotatePoint(std::sin(kPi / 6), std::cos(kPi / 6), 1, 1, x, y);
  EXPECT_NEAR(x, std::cos(kPi / 4 + kPi / 6) * std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(y, std::sin(kPi / 4 + kPi / 6) * std::sqrt(2.0), 1e-15);
}

}  // namespace
}  // namespace sim
