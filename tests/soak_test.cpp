// A long headless run with random keys from the whole key table, restarts answered through the
// dialog, clicks, client-size changes and snapshots: every step leaves finite numbers and real
// screen coordinates, every snapshot decodes at the client's size, and memory does not grow.
//
// IO_SOAK_STEPS sets the number of steps (default 20000, quick enough for every test run).
// The long run is a million steps in a Release build:
//   IO_SOAK_STEPS=1000000 build/release/soak_test
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/backend/backend.h"
#include "kernel/window/eingabe.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using kernel::WindowId;

constexpr int kNotANumber = INT_MAX;  // what a NaN becomes on its way to the screen
constexpr int kScreenW = 1280, kScreenH = 1024;
const char* const kFactorPrompt = " Verkleinerung der Lichtgeschwindigkeit um den Faktor ";

// AddressSanitizer holds freed memory back for a while and keeps its own heap, so neither figure
// means anything under it; its leak check at exit stands in for the comparison there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

long long SoakSteps() {
  const char* text = std::getenv("IO_SOAK_STEPS");
  if (text == nullptr || *text == '\0') return 20000;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (*end != '\0' || n < 1) {
    ADD_FAILURE() << "IO_SOAK_STEPS must be a positive whole number, not \"" << text << "\"";
    return 20000;
  }
  return n;
}

long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}
// Heap bytes in use less the buffers that are bounded by design and fill at their own pace:
// the screen's framebuffer, whose size follows the client area, and the plot's series, which
// takes every eclipse up to its cap (a long step finds thousands).
long long HeapInUse(const kernel::Kernel& k, const sim::Simulation& s) {
  const auto& pixels = k.surface.canvas.pixels;
  const auto& points = s.measure.points;
  return static_cast<long long>(mallinfo2().uordblks) -
         static_cast<long long>(pixels.capacity() * sizeof pixels[0]) -
         static_cast<long long>(points.capacity() * sizeof points[0]);
}

struct Soak {
  long long target = 0;
  long long warmup = 0;
  std::mt19937 rng{20240617u};
  kernel::HeadlessBackend* backend = nullptr;
  fs::path workDir;
  // The program's own.
  kernel::Kernel kern;
  sim::Simulation simulation;

  long long steps = 0;
  long long ticks = 0;
  int depth = 0;  // nested calls of the step hook (ticks of an open dialog)
  std::string failure;

  // What the random user did.
  long long keys = 0, escKeys = 0, starts = 0, invalidFactors = 0, snapshots = 0, pauses = 0;
  long long emptySnapshots = 0;
  bool lastFactorInvalid = false;
  std::int32_t snapshotCountSeen = 0;

  long long rssWarm = 0, rssEnd = 0, heapWarm = 0, heapEnd = 0;

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng); }

  void Fail(const std::string& what) {
    failure = "step " + std::to_string(steps) + ": " + what;
    kernel::TerminateProgram();
  }

  // One key of the main window, as a keyboard sends it, after a pause of some steps' length.
  void PushRandomKey() {
    auto& b = *backend;
    b.PushPause(Uniform(0, 120) * 1000);
    ++keys;
    // Weights: the run's own keys most, the rest of the table and stray characters too.
    const int r = Uniform(0, 999);
    if (r < 80) b.PushKey(kernel::kVkLeft);
    else if (r < 160) b.PushKey(kernel::kVkRight);
    else if (r < 240) b.PushKey(kernel::kVkUp);
    else if (r < 320) b.PushKey(kernel::kVkDown);
    else if (r < 380) b.PushText("+");
    else if (r < 440) b.PushText("-");
    else if (r < 480) TypeLetter('e');
    else if (r < 520) {
      TypeLetter('p');
      ++pauses;
    } else if (r < 524) TypeLetter('s');
    else if (r < 531) {
      b.PushKey(kernel::kVkEscape);
      ++escKeys;
    } else if (r < 600) {
      static const int kOther[] = {kernel::kVkHome,   kernel::kVkEnd,    kernel::kVkPrior,
                                   kernel::kVkNext,   kernel::kVkInsert, kernel::kVkDelete,
                                   kernel::kVkReturn, kernel::kVkTab,    kernel::kVkBack,
                                   kernel::kVkSpace,  kernel::kVkShift,  kernel::kVkControl};
      b.PushKey(kOther[Uniform(0, std::size(kOther) - 1)]);
    } else if (r < 680) {
      b.PushKey(kernel::kVkF1 + Uniform(0, 11), Chance(0.5) ? kernel::kModShift : 0);
    } else if (r < 700) {
      // Ctrl with a letter other than C (which ends the program).
      int letter = Uniform('A', 'Z');
      if (letter == 'C') letter = 'D';
      b.PushKey(letter, kernel::kModCtrl);
    } else if (r < 850) {
      // Stray characters: upper-case command letters, digits, punctuation, Windows-1252.
      static const char kStray[] = "EPSaqz09 .,#*/\xe4\xf6\xfc\xdf\x80";
      const char c = kStray[Uniform(0, sizeof kStray - 2)];
      if (c >= 'A' && c <= 'Z') b.PushKey(c, kernel::kModShift);
      if (c >= 'a' && c <= 'z') b.PushKey(c - 'a' + 'A');
      b.PushText(std::string(1, c));
    } else if (r < 870) {
      --keys;  // the display changes under the window, down to nothing
      b.PushResize(Uniform(0, kScreenW), Uniform(0, kScreenH));
    } else if (r < 880) {
      --keys;  // a click anywhere, as a restless hand gives it
      const int x = Uniform(-50, 1400), y = Uniform(-50, 1100);
      b.PushMouse(kernel::Event::Type::MouseDown, x, y, kernel::kButtonLeft, kernel::kButtonLeft);
      b.PushMouse(kernel::Event::Type::MouseUp, x, y, 0, kernel::kButtonLeft);
    } else {
      --keys;  // no key: the program runs on by itself for the pause
      b.PushPause(Uniform(1, 200) * 1000);
      b.PushKey(kernel::kVkShift);
    }
  }

  void TypeLetter(char c) {
    backend->PushKey(c - 'a' + 'A');
    backend->PushText(std::string(1, c));
  }

  // Answers the question on display, as a user would: sometimes a factor the program must
  // refuse, then a good one; every kind of answer character.
  void AnswerQuestion() {
    auto& b = *backend;
    b.PushPause(Uniform(0, 40) * 1000);
    const std::string& prompt = kern.dialog.prompt;
    if (prompt == kFactorPrompt) {
      if (!lastFactorInvalid) ++starts;  // else the question came again after a refusal
      if (!lastFactorInvalid && Chance(0.3)) {
        static const char* const kBad[] = {"0", "abc", "0,0", "1e400", "-0", "2..5", "\x80"};
        const int i = Uniform(0, std::size(kBad));
        if (i == static_cast<int>(std::size(kBad))) {
          b.PushKey(kernel::kVkBack, 0, WindowId::Dialog);  // an empty answer
        } else {
          b.PushText(kBad[i], WindowId::Dialog);
        }
        lastFactorInvalid = true;
        ++invalidFactors;
      } else {
        static const char* const kGood[] = {"1", "2.5", "0,5", "10", "1000", "1e300",
                                            "1e-300", "-3", "123.456"};
        if (Chance(0.8)) b.PushText(kGood[Uniform(0, std::size(kGood) - 1)], WindowId::Dialog);
        lastFactorInvalid = false;  // or the default, which was accepted before
      }
    } else {
      static const char* const kAnswers[] = {"j", "n", "J", "N", "x", " ", "nj", "\xe4"};
      if (Chance(0.85)) b.PushText(kAnswers[Uniform(0, std::size(kAnswers) - 1)], WindowId::Dialog);
    }
    b.PushKey(kernel::kVkReturn, 0, WindowId::Dialog);
  }

  void CheckState() {
    const auto& m = simulation.model;
    const auto& scene = simulation.scene;
    const sim::Evaluation e = sim::ComputeBodies(m, false);
    const double values[] = {m.SimTime,  m.TimeStep,   m.LightSpeed,  m.LightDelay, m.PrevDistance,
                             e.EarthX,   e.EarthY,     e.JupiterX,    e.JupiterY,   e.Distance,
                             e.Moons[sim::kIo].Angle};
    for (double v : values)
      if (!std::isfinite(v)) Fail("a model number is not finite");
    if (!sim::TimeStepInBounds(m.TimeStep)) Fail("time step out of its bounds");
    const sim::ScreenPoint points[] = {scene.EarthScreen,     scene.IoScreen,
                                       scene.JupiterScreen,   scene.ShadowScreen[0],
                                       scene.ShadowScreen[1], scene.ShadowScreen[2],
                                       scene.ShadowScreen[3]};
    for (const auto& p : points)
      if (p.x == kNotANumber || p.y == kNotANumber) Fail("a screen point came from a NaN");
    const std::int32_t delay = simulation.run.FrameDelay;
    if (delay < sim::kMinFrameDelay || delay > sim::kMaxFrameDelay)
      Fail("frame delay out of its bounds");
  }

  // Snapshots taken in the last tick: each decodes at the client's size, cropped to the largest
  // picture; of an empty client area there is no file but a message.
  void CheckSnapshots() {
    const std::int32_t count = simulation.run.SnapshotCount;
    if (count < snapshotCountSeen || count > snapshotCountSeen + 1) Fail("snapshot numbers skipped");
    if (count == snapshotCountSeen) return;
    snapshotCountSeen = count;
    ++snapshots;
    const fs::path file = workDir / sim::SnapshotFileName(simulation.setup.ProgramBaseName, count);
    const int w = std::min(kern.surface.MaxX() + 1, 1280);
    const int h = std::min(kern.surface.MaxY() + 1, 1024);
    if (w <= 0 || h <= 0) {
      ++emptySnapshots;
      if (fs::exists(file)) Fail("a file for an empty client area");
      return;
    }
    const iotest::DecodedGif gif = iotest::DecodeGif(file);
    if (!gif.ok) Fail("snapshot " + file.filename().string() + " does not decode: " + gif.error);
    if (gif.width != w || gif.height != h) {
      Fail("snapshot of " + std::to_string(gif.width) + " x " + std::to_string(gif.height) +
           " for a client area of " + std::to_string(w) + " x " + std::to_string(h));
    }
    std::error_code ec;
    fs::remove(file, ec);  // keep the disk from filling
  }

  void Hook() {
    ++ticks;
    const bool outer = depth == 0;
    ++depth;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth};
    // Set aside by the step itself: -1 survives only a tick that made no step.
    simulation.run.CurrentKey = -1;
    sim::RunStep(simulation, kern);
    const bool stepped = simulation.run.CurrentKey == 0;
    if (outer) CheckSnapshots();  // also after a tick whose snapshot failed and made no step
    if (stepped && outer) {
      ++steps;
      CheckState();
      if (steps == warmup) {
        rssWarm = ResidentBytes();
        heapWarm = HeapInUse(kern, simulation);
      }
      if (steps == target) {
        rssEnd = ResidentBytes();
        heapEnd = HeapInUse(kern, simulation);
        kernel::TerminateProgram();  // the orderly end, as Ctrl+C gives it
      }
    }
    auto& k = kern;
    auto& b = *backend;
    if (b.Pending() != 0) return;
    if (k.dialogOpen) {
      const auto& d = kern.dialog;
      if (d.asking && !d.closed) AnswerQuestion();
      return;
    }
    if (!outer) return;
    // One key at a time, taken before the next comes: the buffer never fills.
    if (k.KeyBuffer.empty()) PushRandomKey();
  }
};

TEST(Soak, RandomKeysRestartsAndSnapshotsKeepNumbersFiniteAndMemoryFlat) {
  Soak soak;
  soak.target = SoakSteps();
  soak.warmup = std::max<long long>(soak.target / 10, std::min<long long>(2000, soak.target));
  iotest::TempDir exeDir, workDir;
  soak.workDir = workDir.path();
  // A text under the questions at every restart.
  iotest::WriteFile(workDir / "Io.inf",
                    "Erste Zeile\nLichtlaufzeit \xc3\xbc\x62\x65r die Io-Verfinsterungen\n"
                    "\xc3\x84nderung der Entfernung Erde\xe2\x80\x93Jupiter\n");

  kernel::HeadlessBackend backend(kScreenW, kScreenH);
  backend.exePath = (exeDir / "Io").string();
  backend.quitWhenScriptDone = false;  // the hook ends the run after its steps
  backend.timeLimitMicros = LLONG_MAX / 4;
  soak.backend = &backend;
  // Early on: a snapshot and a restart, so the warm-up has seen every kind of work.
  backend.PushKey(kernel::kVkReturn, 0, WindowId::Dialog);
  backend.PushKey(kernel::kVkReturn, 0, WindowId::Dialog);
  backend.PushKey(kernel::kVkReturn, 0, WindowId::Dialog);
  backend.PushPause(200'000);
  soak.TypeLetter('s');
  backend.PushPause(200'000);
  backend.PushKey(kernel::kVkEscape);

  int status = 0;
  {
    iotest::WorkingDir cwd(workDir.path());
    sim::ResetSimulationState(soak.simulation, {});
    status = kernel::RunApplication(
        soak.kern, backend, [&soak] { sim::StartRun(soak.simulation, soak.kern); },
        [&soak] { soak.Hook(); });
  }

  ASSERT_EQ(soak.failure, "");
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(backend.timedOut);
  EXPECT_FALSE(backend.stalled);
  // The only messages: snapshots of an empty client area.
  EXPECT_EQ(static_cast<long long>(backend.errors.size()), soak.emptySnapshots);
  for (const std::string& e : backend.errors)
    EXPECT_EQ(e.rfind("Leerer Bildausschnitt, nichts gespeichert: Io", 0), 0u) << e;
  EXPECT_EQ(soak.steps, soak.target);
  EXPECT_TRUE(soak.kern.Started);
  // The random user really used the keys.
  if (soak.target >= 10000) {
    EXPECT_GT(soak.starts, 3);  // restarts answered through the dialog
    EXPECT_GT(soak.invalidFactors, 0);
    EXPECT_GT(soak.snapshots, 1);
    EXPECT_GT(soak.pauses, 2);
  }

  const long long rssGrowth = soak.rssEnd - soak.rssWarm;
  const long long heapGrowth = soak.heapEnd - soak.heapWarm;
  std::printf("soak: %lld steps, %lld ticks, %lld keys (%lld Esc), %lld starts asked, "
              "%lld refused factors, %lld snapshots (%lld of an empty client)\n",
              soak.steps, soak.ticks, soak.keys, soak.escKeys, soak.starts, soak.invalidFactors,
              soak.snapshots, soak.emptySnapshots);
  std::printf("soak: resident %lld KiB after %lld steps, %lld KiB at the end; heap in use %lld "
              "KiB, %lld KiB\n",
              soak.rssWarm / 1024, soak.warmup, soak.rssEnd / 1024, soak.heapWarm / 1024,
              soak.heapEnd / 1024);
  if (kAddressSanitizer) {
    std::printf("soak: memory figures left to the leak check at exit\n");
    return;
  }
  EXPECT_LT(rssGrowth, 16LL << 20);
  // A leak of the smallest block per step would pass 16 bytes a step.
  EXPECT_LT(heapGrowth, (64LL << 10) + 16 * (soak.target - soak.warmup));
}

}  // namespace
