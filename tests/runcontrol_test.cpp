// Run control: the key table on the state, snapshot names, a restart that must be retried.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

class KeyTable : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::run = {};
    sim::model = {};
    kernel::kernelState.StatusText.clear();
    kernel::kernelState.StartProc = nullptr;
  }
};

TEST_F(KeyTable, RightArrowHalvesDownToOneLeftArrowDoublesUpToTheBound) {
  struct Case {
    int from, key, to;
  };
  for (const Case c : {Case{32, 14, 16}, Case{2, 14, 1}, Case{1, 14, 1}, Case{3, 14, 1},
                       Case{32, 13, 64}, Case{32768, 13, 65536}, Case{65536, 13, 65536}}) {
    sim::run.FrameDelay = c.from;
    EXPECT_TRUE(sim::ApplyKey(c.key));
    EXPECT_EQ(sim::run.FrameDelay, c.to) << c.from << " key " << c.key;
  }
  sim::run.FrameDelay = 32;
  for (int i = 0; i < 64; ++i) sim::ApplyKey(13);
  EXPECT_EQ(sim::run.FrameDelay, sim::kMaxFrameDelay);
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
    sim::model.TimeStep = c.from;
    sim::ApplyKey(c.key);
    EXPECT_EQ(sim::model.TimeStep, c.to) << c.from << " key " << c.key;
  }
}

TEST_F(KeyTable, DirectionSingleStepPauseAndKeysWithoutMeaning) {
  sim::ApplyKey(45);
  EXPECT_EQ(sim::model.Direction, -1);
  sim::ApplyKey(43);
  EXPECT_EQ(sim::model.Direction, 1);
  sim::ApplyKey(101);
  EXPECT_TRUE(sim::run.SingleStep);
  sim::ApplyKey(101);
  EXPECT_FALSE(sim::run.SingleStep);
  sim::ApplyKey(112);
  EXPECT_TRUE(sim::run.Paused);
  EXPECT_EQ(kernel::kernelState.StatusText, "Pausenanfang");
  sim::PauseOff();
  EXPECT_FALSE(sim::run.Paused);
  EXPECT_EQ(kernel::kernelState.StatusText, " \"p\": Pause, \"Esc\": Abbruch");

  // Upper-case letters, Enter (23), 0 and others change nothing.
  const sim::RunState before = sim::run;
  for (int key : {0, int{'E'}, int{'P'}, int{'S'}, 23, 17, 255}) {
    EXPECT_TRUE(sim::ApplyKey(key));
    EXPECT_EQ(sim::run.FrameDelay, before.FrameDelay);
    EXPECT_EQ(sim::run.SingleStep, before.SingleStep);
    EXPECT_EQ(sim::run.Paused, before.Paused);
    EXPECT_EQ(sim::run.SnapshotCount, 0);
    EXPECT_EQ(sim::model.TimeStep, 0.1);
    EXPECT_EQ(sim::model.Direction, 1);
  }
  // Esc with no start to make: the tick ends without a step.
  EXPECT_FALSE(sim::ApplyKey(27));
  EXPECT_TRUE(sim::run.Aborted);
  EXPECT_EQ(kernel::kernelState.StatusText, "Abbruch");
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

// A start hook that does nothing on its second call, as when the main window was not
// active when the restart came; otherwise the real start.
int startCalls = 0;
void StartThatMissesTheRestart() {
  ++startCalls;
  if (startCalls == 2) return;
  sim::StartRun();
}

TEST(Restart, AStartThatDidNotHappenIsRetriedOnTheNextTick) {
  iotest::Program p;
  iotest::WriteFile(p.exeDir / "p.par", "a\nb\n2.5\nn\nj\nj\nj\n20\n");
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, 3'000'000);
  p.answerAt = 3'100'000;
  p.Answer("5");
  p.Answer();
  p.Answer();
  startCalls = 0;
  int status = 0;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState({"p.par"});
    status = kernel::RunApplication(p.backend, StartThatMissesTheRestart, sim::RunStep);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(startCalls, 3);
  EXPECT_FALSE(sim::run.Aborted);
  EXPECT_EQ(sim::setup.FactorText, "5");
  EXPECT_GT(sim::model.SimTime, 0.1) << "the new run steps";
  EXPECT_TRUE(std::isfinite(sim::model.SimTime));
}

}  // namespace
