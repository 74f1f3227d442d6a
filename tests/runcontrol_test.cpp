// Run control: the key table on the state, snapshot names, a restart that must be retried.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

}  // namespace
