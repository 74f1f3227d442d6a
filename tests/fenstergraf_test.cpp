// The main window, its start-up and the tick loop, run on the headless backend.
#include "kernel/window/fenstergraf.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/backend/headless_backend.h"

namespace kernel {
namespace {

constexpr std::int64_t kT0 = HeadlessBackend::kStartMicros;

// The hooks are plain procedures on the running kernel, so what they see goes through one
// static record.
struct HookLog {
  int starts = 0;
  int steps = 0;
  int throwAtStep = 0;         // throws std::runtime_error at this step
  int terminateAtStep = 0;     // throws ProgramTerminated at this step
  std::vector<int> maxX, maxY, screenW;
  HeadlessBackend* backend = nullptr;
  std::vector<Event> dialogEvents;
  std::vector<bool> activeInDialog;
  int stepsInsideModal = 0;
  bool inModal = false;
  bool modalReturned = false;
  bool modalNeverDone = false;
};
HookLog hooks;

void CountStart() { ++hooks.starts; }

void CountStep() {
  ++hooks.steps;
  const Surface& screen = Running().surface;
  hooks.maxX.push_back(screen.MaxX());
  hooks.maxY.push_back(screen.MaxY());
  hooks.screenW.push_back(screen.ScreenWidth);
  if (hooks.steps == hooks.throwAtStep)
    throw std::runtime_error("Kein Speicherplatz mehr auf dem Datentr\xE4ger: Io01.gif");
  if (hooks.steps == hooks.terminateAtStep) TerminateProgram();
}

// First tick opens a modal dialog that ends on Enter; later ticks count themselves.
void DialogStep() {
  ++hooks.steps;
  if (hooks.inModal) {
    ++hooks.stepsInsideModal;
    return;
  }
  if (hooks.steps != 1) return;
  hooks.inModal = true;
  hooks.backend->ShowDialog(10, 20, 300, 100, "Eingabe");
  bool done = false;
  RunModalLoop(Running(), [&] { return done || hooks.modalNeverDone; } ,
               [&](const Event& e) {
                 hooks.dialogEvents.push_back(e);
                 hooks.activeInDialog.push_back(MainWindowActive(Running()));
                 if (e.type == Event::Type::KeyDown && e.key == kVkReturn) done = true;
               });
  hooks.backend->HideDialog();
  hooks.inModal = false;
  hooks.modalReturned = true;
}

void OpenDialogForever() {
  ++hooks.steps;
  if (hooks.inModal) return;
  hooks.inModal = true;
  hooks.backend->ShowDialog(0, 0, 100, 50, "Eingabe");
  RunModalLoop(Running(), [] { return false; }, [](const Event&) {});
  hooks.modalReturned = true;
}

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks = {};
    hooks.backend = &backend;
  }
  int RunWith(Proc start, Proc step) { return RunApplication(kern, backend, start, step); }
  HeadlessBackend backend;
  Kernel kern;
};

TEST(ProgramNameTest, DerivedFromExecutablePath) {
  struct Case {
    const char* path;
    const char* name;
    const char* text;
    const char* bitmap;
  };
  const Case cases[] = {
      {"/opt/io/Io", "Io", "/opt/io/Io.txt", "/opt/io/Io.bmp"},
      {"/a/b.c/Io", "Io", "/a/b.c/Io.txt", "/a/b.c/Io.bmp"},
      {"/x/a.b.exe", "a.b", "/x/a.b.txt", "/x/a.b.bmp"},
      {"/x/Demo.exe", "Demo", "/x/Demo.txt", "/x/Demo.bmp"},
      {"Io", "Io", "Io.txt", "Io.bmp"},
      {"/home/u/.hidden", ".hidden", "/home/u/.hidden.txt", "/home/u/.hidden.bmp"},
      {"/x/Io.", "Io", "/x/Io.txt", "/x/Io.bmp"},
  };
  Kernel k;
  for (const Case& c : cases) {
    InitModules(k, c.path);
    EXPECT_EQ(k.ProgramName, c.name) << c.path;
    EXPECT_EQ(k.IntroTextFile, c.text) << c.path;
    EXPECT_EQ(k.IntroBitmapFile, c.bitmap) << c.path;
  }
}

TEST(InitModulesTest, ResetsStateAndInstallsHooksThatDoNothing) {
  Kernel k;
  InitModules(k, "/opt/io/Io");
  k.KeyBuffer = "abc";
  k.Started = true;
  k.CaptionText = "x";
  k.StepProc = nullptr;
  InitModules(k, "/opt/io/Io");
  EXPECT_TRUE(k.KeyBuffer.empty());
  EXPECT_FALSE(k.Started);
  EXPECT_TRUE(k.CaptionText.empty());
  // A program calls StartProc through the variable at any time: it must be callable.
  ASSERT_NE(k.StartProc, nullptr);
  ASSERT_NE(k.StepProc, nullptr);
  k.StartProc();
  k.StepProc();
}

TEST(CaptionTest, ComposedAndSetOnlyWhenChanged) {
  HeadlessBackend b;
  Kernel k;
  InitModules(k, "/usr/bin/Demo");
  CreateMainWindow(k, b);
  ASSERT_EQ(b.mainCaption, "Demo");
  ASSERT_EQ(b.captionSets, 1);
  struct Step {
    const char* captionText;
    const char* expected;
    long long sets;  // SetMainCaption calls so far
  };
  const Step steps[] = {
      {"", "Demo", 1},       // equal to the caption set at creation: no set
      {"x", "Demo: x", 2},
      {"x", "Demo: x", 2},
      {"X", "Demo: X", 3},   // the comparison is case-sensitive
      {"", "Demo", 4},
  };
  for (const Step& s : steps) {
    k.CaptionText = s.captionText;
    OnTimer(k);
    EXPECT_EQ(b.mainCaption, s.expected) << s.captionText;
    EXPECT_EQ(b.captionSets, s.sets) << s.captionText;
  }
}

TEST(MainWindowTest, CanvasFollowsClientAreaAndScreenSizeStays) {
  HeadlessBackend b(1280, 1024);
  Kernel k;
  InitModules(k, "/opt/io/Io");
  CreateMainWindow(k, b);
  EXPECT_EQ(k.surface.MaxX(), 1279);
  EXPECT_EQ(k.surface.MaxY(), 1023);
  EXPECT_EQ(k.surface.canvas.GetPixel(1279, 1023), MakeColor(255, 255, 255));
}

TEST_F(Run, TicksCallStepProcButNeverStartProc) {
  backend.PushQuit(kT0 + 50'000);
  EXPECT_EQ(RunWith(CountStart, CountStep), 0);
  EXPECT_EQ(hooks.steps, 50);  // one tick a millisecond of virtual time
  EXPECT_EQ(hooks.starts, 0);
  EXPECT_EQ(backend.mainCaption, "Io");
  EXPECT_GT(backend.presents, 0);  // the cleared screen was shown
}

TEST_F(Run, ErrorInATickIsReportedAndTheNextTickRuns) {
  hooks.throwAtStep = 2;
  backend.PushQuit(kT0 + 10'000);
  testing::internal::CaptureStderr();
  const int status = RunWith(CountStart, CountStep);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "Io: Kein Speicherplatz mehr auf dem Datentr\xC3\xA4ger: Io01.gif\n");
  ASSERT_EQ(backend.errors.size(), 1u);
  EXPECT_EQ(backend.errors[0], "Kein Speicherplatz mehr auf dem Datentr\xE4ger: Io01.gif");
  EXPECT_EQ(backend.errorTitles[0], "Io");
  EXPECT_EQ(hooks.steps, 10);
}

TEST_F(Run, ProgramTerminatedEndsTheLoopWithStatusZero) {
  hooks.terminateAtStep = 3;
  backend.PushQuit(kT0 + 1'000'000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith(CountStart, CountStep), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hooks.steps, 3);
  EXPECT_EQ(backend.Pending(), 1u);  // ended by the hook, not by the scripted quit
  EXPECT_TRUE(backend.errors.empty());
}

TEST_F(Run, MaxXAndMaxYAreLiveAfterAResizeWhileScreenSizeStays) {
  backend.PushResize(800, 600, kT0 + 5'000);
  backend.PushResize(1400, 1100, kT0 + 10'000);
  backend.PushQuit(kT0 + 15'000);
  EXPECT_EQ(RunWith(CountStart, CountStep), 0);
  ASSERT_EQ(hooks.steps, 15);
  EXPECT_EQ(hooks.maxX.front(), 1279);
  EXPECT_EQ(hooks.maxY.front(), 1023);
  EXPECT_EQ(hooks.maxX[7], 799);
  EXPECT_EQ(hooks.maxY[7], 599);
  EXPECT_EQ(hooks.maxX.back(), 1399);
  EXPECT_EQ(hooks.maxY.back(), 1099);
  for (int w : hooks.screenW) EXPECT_EQ(w, 1280);
  // Newly uncovered pixels show the window colour and the whole canvas was presented.
  EXPECT_EQ(kern.surface.canvas.GetPixel(1399, 1099), MakeColor(255, 255, 255));
  EXPECT_EQ(backend.lastPresent.w, 1400);
  EXPECT_EQ(backend.lastPresent.h, 1100);
}

TEST_F(Run, ModalLoopKeepsTickingAndRoutesKeysToTheDialog) {
  backend.PushPause(20'000);
  backend.PushText("ab", WindowId::Dialog);
  backend.PushKey(kVkReturn, 0, WindowId::Dialog);
  backend.PushText("x");  // after the dialog closed: for the main window
  backend.PushPause(5'000);
  backend.PushQuit(0);
  EXPECT_EQ(RunWith(CountStart, DialogStep), 0);
  EXPECT_TRUE(hooks.modalReturned);
  EXPECT_GE(hooks.stepsInsideModal, 15);  // ticks went on while the dialog waited
  ASSERT_EQ(hooks.dialogEvents.size(), 2u);
  EXPECT_EQ(hooks.dialogEvents[0].type, Event::Type::Text);
  EXPECT_EQ(hooks.dialogEvents[0].text, "ab");
  EXPECT_EQ(hooks.dialogEvents[1].key, kVkReturn);
  for (bool active : hooks.activeInDialog) EXPECT_FALSE(active);
  EXPECT_TRUE(MainWindowActive(kern));
  EXPECT_EQ(kern.KeyBuffer, "x");  // dialog keys never reach the key buffer
}

// A modal dialog disables the main window: a click there changes no mouse state and ends
// no text screen. The loop runs without a shown dialog so the script delivers the click.
TEST_F(Run, ModalLoopIgnoresTheMainWindowsMouse) {
  static std::vector<Event> seen;
  seen.clear();
  backend.PushPause(5'000);
  backend.PushMouse(Event::Type::MouseDown, 40, 900, kButtonLeft, kButtonLeft);
  backend.PushKey(kVkReturn);
  backend.PushPause(5'000);
  backend.PushQuit(0);
  const Proc step = [this] {
    static bool inside = false;
    if (inside) return;
    inside = true;
    kern.TextScreenShown = true;
    bool done = false;
    RunModalLoop(kern, [&] { return done; },
                 [&](const Event& e) {
                   seen.push_back(e);
                   if (e.type == Event::Type::KeyDown && e.key == kVkReturn) done = true;
                 });
  };
  EXPECT_EQ(RunWith(CountStart, step), 0);
  EXPECT_EQ(kern.MouseButtons, 0);
  EXPECT_EQ(kern.MouseY, 0);
  EXPECT_TRUE(kern.TextScreenShown);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].type, Event::Type::KeyDown);
}

TEST_F(Run, QuitRequestWhileADialogWaitsEndsTheProgram) {
  backend.PushQuit(kT0 + 30'000);
  EXPECT_EQ(RunWith(CountStart, OpenDialogForever), 0);
  EXPECT_FALSE(hooks.modalReturned);
  EXPECT_GE(hooks.steps, 25);
}

TEST_F(Run, WholeProgramRunsTwiceInOneProcess) {
  backend.PushQuit(kT0 + 5'000);
  ASSERT_EQ(RunWith(CountStart, CountStep), 0);
  kern.KeyBuffer = "left over";
  HeadlessBackend second;
  second.exePath = "/tmp/Zwei";
  second.PushQuit(HeadlessBackend::kStartMicros + 3'000);
  hooks = {};
  EXPECT_EQ(RunApplication(kern, second, CountStart, CountStep), 0);
  EXPECT_EQ(hooks.steps, 3);
  EXPECT_EQ(second.mainCaption, "Zwei");
  EXPECT_TRUE(kern.KeyBuffer.empty());
}

TEST(HeadlessSafetyTest, RunsEndWhenTheScriptIsUsedUpOrStalls) {
  {
    HeadlessBackend b;  // nothing scripted: the run ends by itself
    Kernel k;
    EXPECT_EQ(RunApplication(k, b, CountStart, [] {}), 0);
    EXPECT_FALSE(b.timedOut);
  }
  {
    HeadlessBackend b;  // a dialog key that no dialog ever takes
    b.PushKey(kVkReturn, 0, WindowId::Dialog);
    b.stallLimitMicros = 2'000'000;
    Kernel k;
    EXPECT_EQ(RunApplication(k, b, CountStart, [] {}), 0);
    EXPECT_TRUE(b.stalled);
    EXPECT_EQ(b.Pending(), 1u);
  }
  {
    HeadlessBackend b;  // a step that never returns to the loop
    b.timeLimitMicros = 5'000'000;
    Kernel k;
    EXPECT_EQ(RunApplication(k, b, CountStart, [&k] { for (;;) WaitMilliseconds(k, 100); }), 0);
    EXPECT_TRUE(b.timedOut);
  }
}

}  // namespace
}  // namespace kernel
