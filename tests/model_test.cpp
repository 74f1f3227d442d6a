#include "simulation/physics/model.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "kernel/drawing/world.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "simulation/presentation/scene.h"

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
  kernel::Kernel kern;
  Simulation sim;
  ModelState& model = sim.model;
  SceneState& scene = sim.scene;
  RunState& run = sim.run;
  kernel::Surface& surface = kern.surface;

  void SetUp() override {
    SetModelConstants(model);
    // Nothing is drawn: the model's results do not depend on the picture.
    model.TelescopeOnly = true;
    model.ShowTrue = false;
    model.ShowPerceived = false;
    kernel::SetViewport(surface, 0, 700, 0, 700);
    kernel::SetWorldWindow(surface, -5.72, 5.72, -5.72, 5.72);
  }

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

  void SimulationStep() { sim::SimulationStep(sim, kern); }
};

TEST_F(Model, ConstantsAreTheTableValues) {
  EXPECT_EQ(model.OmegaEarth, kOmegaEarth);
  EXPECT_EQ(model.OmegaJupiter, kOmegaJupiter);
  EXPECT_EQ(model.OmegaIo, kOmegaIo);
  EXPECT_EQ(model.ShadowHalfAngle, kHalfAngle);
}

TEST_F(Model, PositionsDistanceAndDiscScaleFollowTheOrbits) {
  model.IoOrbitRadius = 0.25;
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
    EXPECT_NEAR(model.EarthX, std::cos(kOmegaEarth * c.time), 1e-15);
    EXPECT_NEAR(model.EarthY, std::sin(kOmegaEarth * c.time), 1e-15);
    const double jx = 5.2 * std::cos(kOmegaJupiter * c.time);
    const double jy = 5.2 * std::sin(kOmegaJupiter * c.time);
    EXPECT_NEAR(model.JupiterX, jx, 1e-14);
    EXPECT_NEAR(model.JupiterY, jy, 1e-14);
    EXPECT_NEAR(model.IoX, jx + 0.25 * std::cos(kOmegaIo * c.time), 1e-13);
    EXPECT_NEAR(model.IoY, jy + 0.25 * std::sin(kOmegaIo * c.time), 1e-13);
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
      EXPECT_NEAR(model.EarthX, std::cos(kOmegaEarth * t), 1e-15);
      EXPECT_NEAR(model.JupiterX, 5.2 * std::cos(kOmegaJupiter * seen), 1e-12);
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
  model.OmegaIo = 1;
  const double h = model.ShadowHalfAngle;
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
    const Evaluation e = TrueAt(c.ioAngle);
    EXPECT_EQ(e.InShadow, c.inShadow) << c.ioAngle;
    EXPECT_EQ(e.Visible, c.visible) << c.ioAngle;
    EXPECT_EQ(e.OccultAngle, c.ioAngle) << c.ioAngle;
  }
  // Exactly pi and -pi are left as they are.
  EXPECT_EQ(TrueAt(kPi).OccultAngle, kPi);
  EXPECT_EQ(TrueAt(-kPi).OccultAngle, -kPi);
}

TEST_F(Model, AnglesReduceLikeTheLoopAndHugeTimesFinish) {
  model.OmegaEarth = 0;
  model.OmegaJupiter = 0;
  model.OmegaIo = 1;
  for (double a : {3 * kPi, -3 * kPi, 7.5, -7.5, 1000.25, -123456.5, 2 * kPi * 65000 + 1}) {
    EXPECT_EQ(TrueAt(a).OccultAngle, LoopNormalise(a)) << a;
  }
  // Far beyond, the reduction is exact rather than step by step; the loop's own rounding has
  // drifted by then, so it is only close.
  const double far = 2 * kPi * 70000 + 1;
  EXPECT_NEAR(TrueAt(far).OccultAngle, std::remainder(far, 2 * kPi), 1e-12);
  EXPECT_NEAR(TrueAt(far).OccultAngle, LoopNormalise(far), 1e-6);

  SetModelConstants(model);
  const double inf = std::numeric_limits<double>::infinity();
  for (double t : {1e12, -1e15, 1e300, -1e307, -1e308, inf, -inf, std::nan("")}) {
    const Evaluation e = TrueAt(t);
    if (std::isfinite(model.OmegaIo * t)) {
      EXPECT_GE(e.OccultAngle, -kPi) << t;
      EXPECT_LE(e.OccultAngle, kPi) << t;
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
      EXPECT_FALSE(e.InShadow);
      EXPECT_FALSE(e.Visible);
    }
    // A whole step at such a time finishes as well, and its pixels are clamped, not garbage.
    model.SimTime = t;
    SimulationStep();
    // On its orbit (x 289 .. 411 on this viewport), or the out-of-range pixel when the
    // angle is no number.
    if (std::isfinite(t)) {
      EXPECT_GE(model.EarthScreen.x, 289) << t;
      EXPECT_LE(model.EarthScreen.x, 411) << t;
    } else {
      EXPECT_EQ(model.EarthScreen.x, 2147483647) << t;
    }
  }
  // An unreachable light time (speed 0) makes the perceived pass meaningless but harmless.
  model.LightSpeed = 0;
  model.SimTime = 5;
  SimulationStep();
  EXPECT_FALSE(model.VisiblePerceived);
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
    EXPECT_EQ(model.JupiterX, 5.2);
    EXPECT_EQ(model.JupiterY, 0.0);
    const Evaluation pb = Evaluate(true);
    EXPECT_EQ(model.JupiterX, 5.2);
    EXPECT_EQ(pb.JupiterAngle, 0.0);
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{pa, pb}}) {
      EXPECT_EQ(x.InShadow, y.InShadow) << t;
      EXPECT_EQ(x.Visible, y.Visible) << t;
      EXPECT_EQ(x.DiscScale, y.DiscScale) << t;
      EXPECT_NEAR(x.Distance, y.Distance, 1e-12) << t;
      // Angles near +-pi may land on either end.
      EXPECT_NEAR(std::remainder(x.OccultAngle - y.OccultAngle, 2 * kPi), 0, 1e-9) << t;
    }
    EXPECT_NEAR(delayA, delayB, 1e-12) << t;
  }
}

TEST_F(Model, StepsPrimeThenMeasureTheDistanceChange) {
  model.SimTime = 50;
  model.TimeStep = 0.1;
  run.CurrentKey = 42;
  SimulationStep();
  EXPECT_FALSE(model.FirstStep);
  EXPECT_EQ(run.CurrentKey, 0);
  EXPECT_DOUBLE_EQ(model.SimTime, 50.1);
  EXPECT_NEAR(model.PrevDistance, ClosedDistance(50, 50), 1e-12);
  // The next true pass divides the change by the step.
  const double d0 = model.PrevDistance;
  const double d1 = ClosedDistance(50.1, 50.1);
  Evaluation e = Evaluate(false);
  EXPECT_NEAR(e.RelVelocity, (d1 - d0) / 0.1, 1e-9);
  EXPECT_GT(e.RelVelocity, 0);  // Earth runs ahead of Jupiter: the gap grows

  // A new step length applies to the change already made.
  model.SimTime = 50.1;
  model.PrevDistance = d0;
  model.TimeStep = 0.2;
  e = Evaluate(false);
  EXPECT_NEAR(e.RelVelocity, (d1 - d0) / 0.2, 1e-9);

  // The first step after a fresh frame measures nothing.
  model.FirstStep = true;
  model.PrevDistance = 1234;
  e = Evaluate(false);
  EXPECT_EQ(e.RelVelocity, 0.0);
}

TEST_F(Model, BackwardTimeFlipsTheSignOfTheRatio) {
  const double h = 0.25;
  model.TimeStep = h;
  model.SimTime = 80;
  model.Direction = 1;
  model.FirstStep = true;
  SimulationStep();
  const double forward = Evaluate(false).RelVelocity;

  model.SimTime = 80 + h;
  model.Direction = -1;
  model.FirstStep = true;
  SimulationStep();
  EXPECT_DOUBLE_EQ(model.SimTime, 80.0);
  const double backward = Evaluate(false).RelVelocity;
  EXPECT_NE(forward, 0);
  EXPECT_NEAR(backward, -forward, 1e-9);

  // Several steps back go back by whole steps.
  model.SimTime = 10;
  for (int i = 0; i < 40; ++i) SimulationStep();
  EXPECT_NEAR(model.SimTime, 0.0, 1e-12);
}

TEST_F(Model, StepRecordsFlagsScreenPointsAndDrawingMemory) {
  model.IoOrbitRadius = 0.3;
  const double t = 211.3;
  model.SimTime = t;
  // Reference: the two passes on their own.
  model.FirstStep = true;
  const Evaluation real = Evaluate(false);
  const double ex = model.EarthX, ey = model.EarthY, ix = model.IoX, iy = model.IoY;
  const double jx = model.JupiterX, jy = model.JupiterY;
  const Evaluation seen = Evaluate(true);

  model.SimTime = t;
  model.FirstStep = true;
  scene.PrevDiscScaleTrue = -5;
  scene.PrevDiscScalePerceived = -6;
  SimulationStep();
  EXPECT_EQ(model.InShadowTrue, real.InShadow);
  EXPECT_EQ(model.VisibleTrue, real.Visible);
  EXPECT_EQ(model.InShadowPerceived, seen.InShadow);
  EXPECT_EQ(model.VisiblePerceived, seen.Visible);
  // The screen points belong to the true pass.
  EXPECT_EQ(model.EarthScreen.x, kernel::WorldToScreenX(surface, ex));
  EXPECT_EQ(model.EarthScreen.y, kernel::WorldToScreenY(surface, ey));
  EXPECT_EQ(model.IoScreen.x, kernel::WorldToScreenX(surface, ix));
  EXPECT_EQ(model.IoScreen.y, kernel::WorldToScreenY(surface, iy));
  EXPECT_EQ(model.JupiterScreen.x, kernel::WorldToScreenX(surface, jx));
  EXPECT_EQ(model.JupiterScreen.y, kernel::WorldToScreenY(surface, jy));
  const double c = std::cos(real.JupiterAngle), s = std::sin(real.JupiterAngle);
  for (int i = 0; i < 4; ++i) {
    const WorldPoint w = model.ShadowWorld[i];
    EXPECT_EQ(model.ShadowScreen[i].x, kernel::WorldToScreenX(surface, c * w.x - s * w.y)) << i;
    EXPECT_EQ(model.ShadowScreen[i].y, kernel::WorldToScreenY(surface, s * w.x + c * w.y)) << i;
  }
  // Telescope rows off: their memory is untouched.
  EXPECT_EQ(scene.PrevDiscScaleTrue, -5);
  EXPECT_EQ(scene.PrevDiscScalePerceived, -6);

  // In the co-rotating view Jupiter and its shadow keep what the frame gave them.
  model.CoRotating = true;
  model.JupiterScreen = {11, 12};
  model.ShadowScreen[2] = {13, 14};
  SimulationStep();
  EXPECT_EQ(model.JupiterScreen.x, 11);
  EXPECT_EQ(model.JupiterScreen.y, 12);
  EXPECT_EQ(model.ShadowScreen[2].x, 13);
  EXPECT_EQ(model.ShadowScreen[2].y, 14);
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
