// Run control: the key table on the state, snapshot names, a restart that must be retried.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/drawing/world.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

class KeyTable : public ::testing::Test {
 protected:
  // Fresh objects: an empty status text and no start hook.
  kernel::Kernel kern;
  sim::Simulation sim;
  sim::RunState& run = sim.run;
  sim::ModelState& model = sim.model;

  bool ApplyKey(int key) { return sim::ApplyKey(sim, kern, key); }
};

TEST_F(KeyTable, RightArrowHalvesDownToOneLeftArrowDoublesUpToTheBound) {
  struct Case {
    int from, key, to;
  };
  for (const Case c : {Case{32, 14, 16}, Case{2, 14, 1}, Case{1, 14, 1}, Case{3, 14, 1},
                       Case{32, 13, 64}, Case{32768, 13, 65536}, Case{65536, 13, 65536}}) {
    run.FrameDelay = c.from;
    EXPECT_TRUE(ApplyKey(c.key));
    EXPECT_EQ(run.FrameDelay, c.to) << c.from << " key " << c.key;
  }
  run.FrameDelay = 32;
  for (int i = 0; i < 64; ++i) ApplyKey(13);
  EXPECT_EQ(run.FrameDelay, sim::kMaxFrameDelay);
}

TEST_F(KeyTable, UpAndDownHalveAndDoubleTheTimeStepWithinBounds) {
  struct Case {
    double from;
    int key;
    double to;
  };
  const double lo = std::ldexp(1.0, -30), hi = std::ldexp(1.0, 20);  // days
  for (const Case c : {Case{0.1, 15, 0.05}, Case{0.1, 16, 0.2}, Case{-0.1, 15, -0.05},
                       Case{2 * lo, 15, lo}, Case{lo, 15, lo}, Case{1.5 * lo, 15, 1.5 * lo},
                       Case{hi / 2, 16, hi}, Case{hi, 16, hi}, Case{-hi, 16, -hi}}) {
    model.TimeStep = c.from;
    ApplyKey(c.key);
    EXPECT_EQ(model.TimeStep, c.to) << c.from << " key " << c.key;
  }
}

TEST_F(KeyTable, DirectionSingleStepPauseAndKeysWithoutMeaning) {
  ApplyKey(45);
  EXPECT_EQ(model.Direction, -1);
  ApplyKey(43);
  EXPECT_EQ(model.Direction, 1);
  ApplyKey(101);
  EXPECT_TRUE(run.SingleStep);
  ApplyKey(101);
  EXPECT_FALSE(run.SingleStep);
  ApplyKey(112);
  EXPECT_TRUE(run.Paused);
  EXPECT_EQ(kern.StatusText, "Pausenanfang");
  sim::PauseOff(sim, kern);
  EXPECT_FALSE(run.Paused);
  EXPECT_EQ(kern.StatusText, " \"p\": Pause, \"Esc\": Abbruch");

  // Upper-case letters, Enter (23), 0 and others change nothing.
  const sim::RunState before = run;
  for (int key : {0, int{'E'}, int{'P'}, int{'S'}, 23, 17, 255}) {
    EXPECT_TRUE(ApplyKey(key));
    EXPECT_EQ(run.FrameDelay, before.FrameDelay);
    EXPECT_EQ(run.SingleStep, before.SingleStep);
    EXPECT_EQ(run.Paused, before.Paused);
    EXPECT_EQ(run.SnapshotCount, 0);
    EXPECT_EQ(model.TimeStep, 0.1);
    EXPECT_EQ(model.Direction, 1);
  }
  // Esc with no start to make: the tick ends without a step.
  EXPECT_FALSE(ApplyKey(27));
  EXPECT_TRUE(run.Aborted);
  EXPECT_EQ(kern.StatusText, "Abbruch");
}

TEST(SnapshotName, TwoDigitsAtLeastThenAsManyAsNeeded) {
  struct Case {
    const char* base;
    int n;
    const char* name;
  };
  for (const Case c : {Case{"Io", 1, "Io01.gif"}, Case{"Io", 9, "Io09.gif"},
                       Case{"Io", 10, "Io10.gif"}, Case{"Io", 99, "Io99.gif"},
                       Case{"Io", 100, "Io100.gif"}, Case{"a.b", 1234, "a.b1234.gif"},
                       Case{"Io", 2147483647, "Io2147483647.gif"}})
    EXPECT_EQ(sim::SnapshotFileName(c.base, c.n), c.name);
}

TEST(Restart, AStartThatDidNotHappenIsRetriedOnTheNextTick) {
  iotest::Program p;
  iotest::WriteFile(p.exeDir / "p.par", "a\nb\n2.5\nn\nj\nj\nj\n20\n");
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, 3'000'000);
  p.answerAt = 3'100'000;
  p.Answer("5");
  p.Answer();
  p.Answer();
  // A start hook that does nothing on its second call, as when the main window was not
  // active when the restart came; otherwise the real start.
  int startCalls = 0;
  auto startThatMissesTheRestart = [&] {
    ++startCalls;
    if (startCalls == 2) return;
    sim::StartRun(p.sim, p.kernel);
  };
  int status = 0;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState(p.sim, {"p.par"});
    status = kernel::RunApplication(p.kernel, p.backend, startThatMissesTheRestart,
                                    [&] { sim::RunStep(p.sim, p.kernel); });
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(startCalls, 3);
  EXPECT_FALSE(p.sim.run.Aborted);
  EXPECT_EQ(p.sim.setup.FactorText, "5");
  EXPECT_GT(p.sim.model.SimTime, 0.1) << "the new run steps";
  EXPECT_TRUE(std::isfinite(p.sim.model.SimTime));
}


// One step of the model on a kernel's surface; nothing is drawn but the places are taken.
class Step : public ::testing::Test {
 protected:
  static constexpr double kPi = std::numbers::pi;
  static constexpr double kOmegaEarth = 0.017202423838958484;
  static constexpr double kOmegaJupiter = 0.0014467976315356169;
  static constexpr double kOmegaIo = 3.549822207446094;
  kernel::Kernel kern;
  sim::Simulation sim;
  sim::ModelState& model = sim.model;
  sim::SceneState& scene = sim.scene;
  sim::RunState& run = sim.run;
  kernel::Surface& surface = kern.surface;

  void SetUp() override {
    sim::SetModelConstants(model);
    model.TelescopeOnly = true;
    model.ShowTrue = false;
    model.ShowPerceived = false;
    kernel::SetViewport(surface, 0, 700, 0, 700);
    kernel::SetWorldWindow(surface, -5.72, 5.72, -5.72, 5.72);
  }
  // Earth-Jupiter distance by the law of cosines.
  static double ClosedDistance(double t) {
    return std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos((kOmegaJupiter - kOmegaEarth) * t));
  }
  sim::Evaluation Evaluate(bool perceived) {
    const sim::Evaluation e = sim::ComputeBodies(model, perceived);
    sim::ApplyEvaluation(model, e, perceived);
    return e;
  }
  void SimulationStep() { sim::SimulationStep(sim, kern); }
};

TEST_F(Step, StepsPrimeThenMeasureTheDistanceChange) {
  model.SimTime = 50;
  model.TimeStep = 0.1;
  run.CurrentKey = 42;
  SimulationStep();
  EXPECT_FALSE(model.FirstStep);
  EXPECT_EQ(run.CurrentKey, 0);
  EXPECT_DOUBLE_EQ(model.SimTime, 50.1);
  EXPECT_NEAR(model.PrevDistance, ClosedDistance(50), 1e-12);
  // The next true pass divides the change by the step.
  const double d0 = model.PrevDistance;
  const double d1 = ClosedDistance(50.1);
  sim::Evaluation e = Evaluate(false);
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

TEST_F(Step, BackwardTimeFlipsTheSignOfTheRatio) {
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

TEST_F(Step, StepRecordsFlagsScreenPointsAndDrawingMemory) {
  scene.IoOrbitRadius = 0.3;
  const double t = 211.3;
  // Reference: the true places by the closed form.
  const double ex = std::cos(kOmegaEarth * t), ey = std::sin(kOmegaEarth * t);
  const double jx = 5.2 * std::cos(kOmegaJupiter * t), jy = 5.2 * std::sin(kOmegaJupiter * t);
  const double ix = jx + 0.3 * std::cos(kOmegaIo * t), iy = jy + 0.3 * std::sin(kOmegaIo * t);

  model.SimTime = t;
  model.FirstStep = true;
  scene.PrevDiscScaleTrue = -5;
  scene.PrevDiscScalePerceived = -6;
  SimulationStep();
  // Io is lit at this time; the screen points belong to the true pass.
  EXPECT_FALSE(scene.InShadowTrue);
  EXPECT_EQ(scene.EarthScreen.x, kernel::WorldToScreenX(surface, ex));
  EXPECT_EQ(scene.EarthScreen.y, kernel::WorldToScreenY(surface, ey));
  EXPECT_EQ(scene.IoScreen.x, kernel::WorldToScreenX(surface, ix));
  EXPECT_EQ(scene.IoScreen.y, kernel::WorldToScreenY(surface, iy));
  EXPECT_EQ(scene.JupiterScreen.x, kernel::WorldToScreenX(surface, jx));
  EXPECT_EQ(scene.JupiterScreen.y, kernel::WorldToScreenY(surface, jy));
  const double c = std::cos(kOmegaJupiter * t), s = std::sin(kOmegaJupiter * t);
  for (int i = 0; i < 4; ++i) {
    const sim::WorldPoint w = scene.ShadowWorld[i];
    EXPECT_EQ(scene.ShadowScreen[i].x, kernel::WorldToScreenX(surface, c * w.x - s * w.y)) << i;
    EXPECT_EQ(scene.ShadowScreen[i].y, kernel::WorldToScreenY(surface, s * w.x + c * w.y)) << i;
  }
  // At the middle of an eclipse Io is in the shadow.
  model.SimTime = std::round(kOmegaIo * t / (2 * kPi)) * 2 * kPi / (kOmegaIo - kOmegaJupiter);
  SimulationStep();
  EXPECT_TRUE(scene.InShadowTrue);
  // Telescope rows off: their memory is untouched.
  EXPECT_EQ(scene.PrevDiscScaleTrue, -5);
  EXPECT_EQ(scene.PrevDiscScalePerceived, -6);

  // In the co-rotating view Jupiter and its shadow keep what the frame gave them.
  model.CoRotating = true;
  scene.JupiterScreen = {11, 12};
  scene.ShadowScreen[2] = {13, 14};
  SimulationStep();
  EXPECT_EQ(scene.JupiterScreen.x, 11);
  EXPECT_EQ(scene.JupiterScreen.y, 12);
  EXPECT_EQ(scene.ShadowScreen[2].x, 13);
  EXPECT_EQ(scene.ShadowScreen[2].y, 14);
}


TEST_F(Step, HugeTimesFinishWithClampedPixels) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double t : {1e12, -1e15, 1e300, -1e307, -1e308, inf, -inf, std::nan("")}) {
    model.SimTime = t;
    SimulationStep();
    // On its orbit (x 289 .. 411 on this viewport), or the out-of-range pixel when the
    // angle is no number.
    if (std::isfinite(t)) {
      EXPECT_GE(scene.EarthScreen.x, 289) << t;
      EXPECT_LE(scene.EarthScreen.x, 411) << t;
    } else {
      EXPECT_EQ(scene.EarthScreen.x, 2147483647) << t;
    }
  }
}

}  // namespace
