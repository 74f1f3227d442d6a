// Presenting the framebuffer: at most once per display refresh, the last picture always
// shown, the changed places as a short list, and a snapshot equal to what the user saw.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"
#include "kernel/drawing/draw.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/palette.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

using kernel::Color;
using kernel::HeadlessBackend;
using kernel::MakeColor;
using kernel::Rect;

constexpr std::int64_t kSecond = 1'000'000;

// Step hook of the throttle test: the first 1000 ticks each move a dot, later ticks are idle.
struct DotRun {
  HeadlessBackend* backend = nullptr;
  int ticks = 0;
  long long presentsAtFirst = 0, presentsAtLast = 0;
  std::int64_t firstMicros = 0, lastDrawMicros = 0;
} dot;

void DotStep(kernel::Kernel& k) {
  ++dot.ticks;
  if (dot.ticks > 1000) return;
  kernel::Canvas& c = k.surface.canvas;
  if (dot.ticks == 1) {
    dot.presentsAtFirst = dot.backend->presents;
    dot.firstMicros = dot.backend->NowMicros();
  }
  c.SetPixel(10 + dot.ticks % 500, 10 + dot.ticks / 500, MakeColor(dot.ticks & 0xFF, 0, 90));
  dot.lastDrawMicros = dot.backend->NowMicros();
  dot.presentsAtLast = dot.backend->presents;
}

TEST(PresentThrottle, ThousandTicksInOneSecondPresentAtMostOncePerRefreshAndShowTheLast) {
  struct Case {
    int refreshRate;  // what the display reports
    int perSecond;    // presents it allows
  };
  for (const Case c : {Case{60, 60}, Case{0, 60}, Case{144, 144}, Case{30, 30}}) {
    HeadlessBackend b;
    b.refreshRate = c.refreshRate;
    dot = {};
    dot.backend = &b;
    kernel::Kernel k;
    kernel::InitModules(k, "/opt/io/Io");
    b.PushQuit(HeadlessBackend::kStartMicros + 2 * kSecond);
    ASSERT_EQ(kernel::RunApplication(k, b, nullptr, [&k] { DotStep(k); }), 0);

    // The 1000 drawing ticks come one a millisecond: one second of virtual time.
    ASSERT_GT(dot.ticks, 1000) << c.refreshRate;
    EXPECT_EQ(dot.lastDrawMicros - dot.firstMicros, 999'000) << c.refreshRate;
    const long long presents = dot.presentsAtLast - dot.presentsAtFirst;
    EXPECT_LE(presents, c.perSecond) << c.refreshRate;
    // ... and the picture still moves at the display's pace.
    EXPECT_GE(presents, c.perSecond - 2) << c.refreshRate;

    // The loop went idle after the last dot: that picture was shown within one refresh.
    EXPECT_EQ(b.screen.pixels, k.surface.canvas.pixels) << c.refreshRate;
    EXPECT_GT(b.lastPresentMicros, dot.lastDrawMicros) << c.refreshRate;
    EXPECT_LE(b.lastPresentMicros - dot.lastDrawMicros, kSecond / c.perSecond + 1000)
        << c.refreshRate;
  }
}

// The dirty list: far-apart changes stay apart, a line stays a chain of small pieces, and
// the list covers every changed pixel.
TEST(DirtyRects, KeepFarApartChangesApartAndCoverEveryChange) {
  kernel::Kernel k;
  kernel::InitModules(k, "/opt/io/Io");
  kernel::InitPalette(k.surface);
  kernel::Canvas& c = k.surface.canvas;
  c.Resize(1280, 1024, 0);
  c.TakeDirtyRects();
  c.FillRect(100, 100, 120, 120, 1);      // a disc's place
  c.FillRect(1000, 900, 1010, 905, 2);    // a telescope row's Io
  c.FillRect(0, 990, 200, 1003, 3);       // a line of text
  for (int i = 0; i < 600; ++i) c.SetPixel(300 + i, 200 + i * 2 / 3, 4);  // a sight line
  kernel::DrawLine(k.surface, 1200, 100, 700, 800, 15);  // and one drawn as such
  std::vector<Color> changed(c.pixels.size(), 0);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) changed[i] = c.pixels[i] != 0;

  const std::vector<Rect> rects = c.TakeDirtyRects();
  EXPECT_LE(rects.size(), static_cast<std::size_t>(kernel::Canvas::kMaxDirtyRects));
  long long area = 0;
  std::vector<Color> covered(c.pixels.size(), 0);
  for (const Rect& r : rects) {
    area += static_cast<long long>(r.w) * r.h;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) covered[static_cast<std::size_t>(y) * 1280 + x] = 1;
  }
  for (std::size_t i = 0; i < changed.size(); ++i)
    if (changed[i]) {
      ASSERT_TRUE(covered[i]) << "pixel " << i % 1280 << "," << i / 1280;
    }
  // The bounding box would be 1280 x 904; the changes themselves are some 4300 pixels.
  EXPECT_LT(area, 90'000);
  EXPECT_TRUE(c.TakeDirtyRects().empty());  // taken means forgotten
  EXPECT_TRUE(c.TakeDirty().Empty());

  // A change that covers the whole surface is one rectangle.
  c.FillRect(5, 5, 6, 6, 7);
  c.MarkAllDirty();
  const std::vector<Rect> all = c.TakeDirtyRects();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].w, 1280);
  EXPECT_EQ(all[0].h, 1024);
}

// The step hook of the snapshot test: keeps what the window showed when "s" was taken.
HeadlessBackend* snapshotBackend = nullptr;
std::vector<Color> shownAtSnapshot;
// Steps and presents at frame delay 1 before the snapshot.
long long fastSteps = 0, presentsAtFast = -1, fastPresents = 0;

void SnapshotWatchStep(sim::Simulation& s, kernel::Kernel& k) {
  const std::string& keys = k.KeyBuffer;
  const bool snapshotNext = !keys.empty() && keys.front() == 's';
  if (snapshotNext) {
    shownAtSnapshot = snapshotBackend->screen.pixels;
    fastPresents = snapshotBackend->presents - presentsAtFast;
  }
  const double before = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.run.FrameDelay == 1 && shownAtSnapshot.empty()) {
    if (presentsAtFast < 0) presentsAtFast = snapshotBackend->presents;
    if (s.model.SimTime != before) ++fastSteps;
  }
}

TEST(PresentThrottle, SnapshotAtFrameDelayOneEqualsThePictureOnTheScreen) {
  iotest::Program p;
  iotest::WriteFile(p.exeDir / "p.par", "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n");
  // Frame delay 32 -> 1, then steps many times per refresh, then a snapshot.
  p.backend.PushPause(5 * kSecond);
  for (int i = 0; i < 5; ++i) p.Key(kernel::kVkRight);
  p.backend.PushPause(250'300);
  p.Char('s');
  p.backend.quitDelayMicros = 50'000;
  snapshotBackend = &p.backend;
  shownAtSnapshot.clear();
  fastSteps = fastPresents = 0;
  presentsAtFast = -1;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState(p.sim, {"p.par"});
    ASSERT_EQ(kernel::RunApplication(
                  p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
                  [&p] { SnapshotWatchStep(p.sim, p.kernel); }),
              0);
  }
  ASSERT_EQ(p.sim.run.FrameDelay, 1);
  ASSERT_FALSE(shownAtSnapshot.empty());
  const iotest::DecodedGif gif = iotest::DecodeGif(p.workDir / "Io01.gif");
  ASSERT_TRUE(gif.ok) << gif.error;
  ASSERT_EQ(gif.pixels.size(), shownAtSnapshot.size());
  EXPECT_TRUE(gif.pixels == shownAtSnapshot) << "the snapshot differs from the window";
  // Many steps ran between presents: the keys leave some 190 ms at frame delay 1, which at
  // 60 Hz give 12 presents; the key "s" brings one more.
  EXPECT_GE(fastSteps, 150);
  EXPECT_LE(fastPresents, 14);
}

// The step hook of the pace test: after each step, what the window showed and when.
struct PaceRun {
  HeadlessBackend* backend = nullptr;
  std::vector<Color> lastStepPicture;
  std::int64_t lastStepEnd = 0;
  int steps = 0, shownInTime = 0;
} pace;

void PaceWatchStep(sim::Simulation& s, kernel::Kernel& k) {
  const double before = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.model.SimTime == before) return;
  ++pace.steps;
  // The step before this one was shown, and within a millisecond of being drawn.
  if (!pace.lastStepPicture.empty() && pace.backend->screen.pixels == pace.lastStepPicture &&
      pace.backend->lastPresentMicros >= pace.lastStepEnd &&
      pace.backend->lastPresentMicros - pace.lastStepEnd <= 1000)
    ++pace.shownInTime;
  pace.lastStepPicture = k.surface.canvas.pixels;
  pace.lastStepEnd = pace.backend->NowMicros();
}

TEST(PresentThrottle, AtTheDefaultPaceEveryStepIsShownAsSoonAsItIsDrawn) {
  iotest::Program p;
  iotest::WriteFile(p.exeDir / "p.par", "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n");
  p.backend.PushQuit(HeadlessBackend::kStartMicros + 2 * kSecond);
  pace = {};
  pace.backend = &p.backend;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState(p.sim, {"p.par"});
    ASSERT_EQ(kernel::RunApplication(
                  p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
                  [&p] { PaceWatchStep(p.sim, p.kernel); }),
              0);
  }
  ASSERT_EQ(p.sim.run.FrameDelay, 32);
  EXPECT_GE(pace.steps, 50);  // 2 s at 32 ms a step, less the start
  EXPECT_EQ(pace.shownInTime, pace.steps - 1);
}

}  // namespace
