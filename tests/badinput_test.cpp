// Bad input from every side a user can give it, in whole runs on the headless backend: each
// case ends in a clear outcome (asked again, an error naming the file, a run with the given
// values, a file written or not) and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/window/eingabe.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using iotest::Program;
using kernel::Color;

// Compared with the open dialog's prompt to tell the factor question from the other two, so it
// must match the program's text exactly, the spaces at both ends included.
const char* const kFactorPrompt = " Verkleinerung der Lichtgeschwindigkeit um den Faktor ";
const char* const kSampleParams = "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n";

// Times handed to the backend are in microseconds of its virtual clock.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kT0 = 5 * kSecond;  // the start is over by then

// The order of a directory iteration is unspecified, so the names are sorted before a test
// compares them with a list. The order is by character: "Io100.gif" comes before "Io11.gif".
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Evaluates the bodies anew from the model, so a state whose own fields are finite but whose
// positions overflow or become NaN fails too.
bool AllFinite(const sim::ModelState& m) {
  const sim::Evaluation e = sim::ComputeBodies(m, false);
  for (double v : {m.SimTime, m.TimeStep, m.LightSpeed, m.LightDelay, m.PrevDistance, e.EarthX,
                   e.EarthY, e.JupiterX, e.JupiterY, e.Moons[sim::kIo].Angle})
    if (!std::isfinite(v)) return false;
  return true;
}

// ---- the factor question ----

// The factor question's text cursor at each tick that the question was open.
std::vector<int> factorCursorX;

// Stands in for RunStep as the tick's procedure. The cursor is read before the step, and a
// position is stored only when it differs from the last one, so the many ticks of a waiting
// question leave one entry and each rejection, which moves the cursor by a bell character, adds
// another.
void StepRecordingTheCursor(sim::Simulation& s, kernel::Kernel& k) {
  const int cursorX = k.surface.text.CursorX;
  if (k.dialogOpen && k.dialog.prompt == kFactorPrompt &&
      (factorCursorX.empty() || factorCursorX.back() != cursorX))
    factorCursorX.push_back(cursorX);
  sim::RunStep(s, k);
}

// Each case types one text into the factor question. A rejected text is followed by "2", so every
// such run ends with the same factor and light speed, and the rejection shows only in the dialog
// count and the cursor positions.
TEST(BadFactor, RejectedAnswersAreAskedAgainWithTheBellWrittenAndAcceptedOnesRun) {
  struct Case {
    const char* typed;
    int rejections;         // times the question comes again
    const char* factorText; // what the run then shows after " cSim = c/"
    double lightSpeed;
  };
  // The light speed expected is 172.8 divided by the factor: 172.8 / 2 = 86.4, 172.8 / 1.5 = 115.2
  // and 172.8 / 100000 = 0.001728.
  const std::vector<Case> cases = {
      {"0", 1, "2", 86.4},
      {"1e400", 1, "2", 86.4},      // beyond a double
      {"abc", 1, "2", 86.4},
      {"", 1, "2", 86.4},
      {"1,5", 0, "1,5", 115.2},     // decimal comma is accepted and kept as typed
      {"-1", 1, "2", 86.4},         // light would arrive before it leaves
      {"-5", 1, "2", 86.4},
      {"-0", 1, "2", 86.4},
      {"1e300", 1, "2", 86.4},      // beyond the largest factor
      {"0.0001", 1, "2", 86.4},     // below the least
      {"100000", 0, "100000", 0.001728},  // delays of thousands of days still give a picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    Program p;
    p.backend.SetClientSize(640, 480);
    p.backend.quitDelayMicros = kSecond;
    p.backend.PushKey(kernel::kVkBack, 0, kernel::WindowId::Dialog);  // clear the default
    p.Answer(c.typed);
    if (c.rejections) p.Answer("2");  // the rejected text is selected: typing replaces it
    // The two questions after the factor are confirmed with the answers they offer.
    p.Answer();
    p.Answer();
    // The vector is shared by all cases; positions left from the case before would spoil the count
    // below.
    factorCursorX.clear();
    {
      // The application is started by hand here, not through the Program helper, because the
      // tick's procedure has to be the recording one. That makes the reset and the working folder
      // this test's own job.
      iotest::WorkingDir cwd(p.workDir.path());
      sim::ResetSimulationState(p.sim, {});
      ASSERT_EQ(kernel::RunApplication(
                    p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
                    [&p] { StepRecordingTheCursor(p.sim, p.kernel); }),
                0);
    }
    // Three questions belong to a start; each rejection shows the factor question once more.
    EXPECT_EQ(p.backend.dialogShows, 3 + c.rejections) << "the factor question came again";
    // Measured in the font the surface draws with, as the cursor advances by that width. A width
    // of zero would leave the cursor in place, and the recorder could not tell a rejection from
    // waiting.
    const int bell = kernel::TextWidth(kernel::DrawingFont(p.kernel.surface), "\x07");
    ASSERT_GT(bell, 0);
    // One position for the first asking and one per rejection. It must hold before the loop
    // compares neighbours.
    ASSERT_EQ(factorCursorX.size(), static_cast<std::size_t>(1 + c.rejections));
    for (std::size_t i = 1; i < factorCursorX.size(); ++i)
      EXPECT_EQ(factorCursorX[i] - factorCursorX[i - 1], bell) << "one bell per rejection";
    EXPECT_TRUE(p.backend.errors.empty());
    EXPECT_TRUE(p.kernel.Started);
    // The text is kept as typed while the number is taken from it: "1,5" stays "1,5" but the light
    // speed is that of 1.5.
    EXPECT_EQ(p.sim.setup.FactorText, c.factorText);
    EXPECT_DOUBLE_EQ(p.sim.model.LightSpeed, c.lightSpeed);
    // At the default step of 0.1 days this takes more than ten steps.
    EXPECT_GT(p.sim.model.SimTime, 1.0) << "the run went on";
    EXPECT_TRUE(AllFinite(p.sim.model));
  }
}

// ---- the parameter file ----

std::string RandomBytes(std::size_t n, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing case repeats with the
  // same bytes. Zero bytes and line ends can be among them.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// A bad file must leave one error and fall back to the questions, and a good one must start the
// run with neither. The time step tells the two apart at the end: 0.1 is the default of an asked
// start, 0.05 comes from the file's 20 steps per day.
TEST(BadParameterFile, EachFileEndsInItsRunOrAnErrorNamingItThenTheQuestions) {
  enum class Kind { Written, Missing, Absolute };
  struct Case {
    const char* name;
    Kind kind;
    std::string content;
    const char* message;  // part of the one reported error; nullptr: no error
    bool asks;            // the first start asks the questions
    double timeStep;
  };
  // The message is only the part of the error that is particular to the case, such as the number
  // of the offending line. For random bytes no line is foretold, so just the file name is looked
  // for.
  const std::vector<Case> cases = {
      {"missing", Kind::Missing, "", "nicht gefunden", true, 0.1},
      {"empty", Kind::Written, "", "endet", true, 0.1},
      {"decimal comma", Kind::Written, "a\nb\n2,5\nn\nj\nj\nj\n20\n", "Zeile 3", true, 0.1},
      {"zero steps per day", Kind::Written, "a\nb\n2.5\nn\nj\nj\nj\n0\n", "Zeile 8", true, 0.1},
      {"negative steps per day", Kind::Written, "a\nb\n2.5\nn\nj\nj\nj\n-5\n", "Zeile 8", true, 0.1},
      {"zero factor", Kind::Written, "a\nb\n0\nn\nj\nj\nj\n20\n", "Zeile 3", true, 0.1},
      {"negative factor", Kind::Written, "a\nb\n-3\nn\nj\nj\nj\n20\n", "Zeile 3", true, 0.1},
      {"random bytes", Kind::Written, RandomBytes(4096, 7), "p.par", true, 0.1},
      {"a 10 MB first line", Kind::Written,
       std::string(10 * 1024 * 1024, 'x') + "\nb\n2.5\nn\nj\nj\nj\n20\n", nullptr, false, 0.05},
      {"named by an absolute path", Kind::Absolute, kSampleParams, nullptr, false, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    p.backend.SetClientSize(640, 480);
    std::string arg = "p.par";
    // A relative name is looked for in the program's folder, so the file goes there.
    if (c.kind == Kind::Written) iotest::WriteFile(p.exeDir / arg, c.content);
    // Written to the working folder and passed with its full path, so the run depends on the path
    // being taken as it stands.
    if (c.kind == Kind::Absolute) {
      iotest::WriteFile(p.workDir / arg, c.content);
      arg = (p.workDir / arg).string();
    }
    // "4" is neither the default factor "1" nor the 2.5 of the files, so finding it in FactorText
    // later proves that the answer came from the dialog.
    if (c.asks) {
      p.Answer("4");
      p.Answer();
      p.Answer();
    }
    ASSERT_EQ(p.RunLogged({arg}), 0);
    EXPECT_FALSE(p.backend.stalled);
    // Whatever the cause, the one error must also name the file.
    if (c.message) {
      ASSERT_EQ(p.backend.errors.size(), 1u);
      EXPECT_NE(p.backend.errors[0].find(c.message), std::string::npos) << p.backend.errors[0];
      EXPECT_NE(p.backend.errors[0].find("p.par"), std::string::npos) << p.backend.errors[0];
    } else {
      EXPECT_TRUE(p.backend.errors.empty());
    }
    // The factor question comes first when the file was refused; after an accepted file no prompt
    // may have appeared at all.
    if (c.asks) {
      ASSERT_FALSE(p.Prompts().empty());
      EXPECT_EQ(p.Prompts().front(), kFactorPrompt);
      EXPECT_EQ(p.sim.setup.FactorText, "4");
    } else {
      EXPECT_TRUE(p.Prompts().empty());
    }
    EXPECT_TRUE(p.kernel.Started);
    EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, c.timeStep);
    EXPECT_FALSE(p.Steps().empty());
    EXPECT_TRUE(AllFinite(p.sim.model));
  }
}

// ---- "Io.inf" ----

// Runs with this "Io.inf" in the working folder, answering the three questions; returns
// the screen while the first question was on display.
std::vector<Color> ScreenUnderTheQuestions(const std::string& info, Program& p) {
  // The caller passes in the Program and keeps it, so it can look at errors, prompts and palette
  // after the run. The exit code is checked with EXPECT because ASSERT works only in functions
  // returning void.
  p.backend.SetClientSize(640, 480);
  iotest::WriteFile(p.workDir / "Io.inf", info);
  p.Answer();
  p.Answer();
  p.Answer();
  EXPECT_EQ(p.RunLogged(), 0);
  return p.firstDialogScreen;
}

// Counts exact matches, so the colour must be taken from the palette the screen was drawn with.
int CountColor(const std::vector<Color>& screen, Color c) {
  return static_cast<int>(std::count(screen.begin(), screen.end(), c));
}

TEST(BadInfoFile, OddFilesAreShownAsFarAsTheyGoAndTheQuestionsFollow) {
  struct Case {
    const char* name;
    std::string content;
  };
  std::string manyLines;
  // Far more lines than a 480 pixel high window can hold, so the display has to cope with text
  // beyond its lower edge.
  for (int i = 0; i < 100'000; ++i) manyLines += "Zeile " + std::to_string(i) + "\n";
  const std::vector<Case> cases = {
      {"binary bytes", "Kopf\n" + RandomBytes(2000, 11) + "\nnoch eine Zeile\nund noch eine\n"},
      {"100000 lines", manyLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    // The picture is taken while the first question is open, which shows that the text is already
    // there when the questions begin.
    const std::vector<Color> screen = ScreenUnderTheQuestions(c.content, p);
    EXPECT_TRUE(p.backend.errors.empty());
    EXPECT_EQ(p.Prompts().size(), 3u);
    ASSERT_FALSE(screen.empty());
    const kernel::PaletteState& palette = p.kernel.surface.palette;
    // White is an index into the palette, so the pixels are compared with the colour stored at
    // that index. A blank screen would count none.
    EXPECT_GT(CountColor(screen, palette.Palette[palette.White]), 20)
        << "the text is on the screen";
    EXPECT_TRUE(p.kernel.Started);
    EXPECT_EQ(palette.Black, 0) << "Black is put back";
  }
}

// Compares whole screens of four runs that differ only in the text's bytes: the UTF-8 and the
// Windows-1252 spelling must give the same pixels. Each run has its own Program, so no state
// passes between them.
TEST(BadInfoFile, Utf8UmlautsArriveAsWindows1252Bytes) {
  const std::string head = "Kopfzeile\n";
  Program utf8, cp1252, question, ascii;
  // The literal is split before "e" because a hex escape takes every hex digit that follows:
  // "\x9Fe" would be read as one escape. The "p" of "pfel" is no hex digit and needs no split.
  const std::vector<Color> fromUtf8 =
      ScreenUnderTheQuestions(head + "Gr\xC3\xB6\xC3\x9F" "e \xC3\x84pfel \xC3\xBC\n", utf8);
  const std::vector<Color> fromCp1252 =
      ScreenUnderTheQuestions(head + "Gr\xF6\xDF" "e \xC4pfel \xFC\n", cp1252);
  // What a lost conversion would show instead.
  const std::vector<Color> fromQuestionMarks = ScreenUnderTheQuestions(head + "Gr??e ?pfel ?\n",
                                                                       question);
  // A second text that must look different, to show that the picture depends on the words at all.
  const std::vector<Color> fromAscii = ScreenUnderTheQuestions(head + "Groesse Aepfel ue\n", ascii);
  ASSERT_FALSE(fromUtf8.empty());
  EXPECT_EQ(fromUtf8, fromCp1252);
  // Without the two inequalities the equality above would also hold if both spellings turned into
  // question marks or nothing was drawn.
  EXPECT_NE(fromUtf8, fromQuestionMarks);
  EXPECT_NE(fromUtf8, fromAscii);
}

// ---- snapshots ----

TEST(BadSnapshotTarget, UnwritableTargetIsReportedLeavesNothingAndTheRunGoesOn) {
  // Tests run as root, which ignores permission bits: the folder is made unusable by removing
  // it, and the name by a folder holding it.
  for (const bool folderRemoved : {false, true}) {
    SCOPED_TRACE(folderRemoved ? "working folder removed" : "name held by a folder");
    Program p;
    p.backend.SetClientSize(320, 240);
    // With a parameter file the run starts without questions, so the keys go straight to the main
    // window.
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    // Two snapshots a second apart: the first meets the obstacle in both cases, the second only
    // when the folder is gone.
    p.backend.PushText("s", kernel::WindowId::Main, kT0);
    p.backend.PushText("s", kernel::WindowId::Main, kT0 + kSecond);
    // The folder to be removed lies inside the work folder, which stays and can be searched for
    // leftovers afterwards.
    const fs::path cwd = folderRemoved ? p.workDir / "weg" : p.workDir.path();
    fs::create_directory(cwd);
    if (!folderRemoved) fs::create_directory(cwd / "Io01.gif");
    {
      iotest::WorkingDir in(cwd);
      // Removed only after it has become the working folder, so the run starts in a folder that no
      // longer exists.
      if (folderRemoved) fs::remove(cwd);
      ASSERT_EQ(sim::RunProgram(p.sim, p.kernel, p.backend, {"p.par"}), 0);
    }
    // With the folder gone both snapshots fail; with the name taken only Io01.gif fails and
    // Io02.gif is written.
    ASSERT_EQ(p.backend.errors.size(), folderRemoved ? 2u : 1u);
    for (const std::string& e : p.backend.errors) EXPECT_NE(e.find(".gif"), std::string::npos) << e;
    EXPECT_NE(p.backend.errors[0].find("Io01.gif"), std::string::npos) << p.backend.errors[0];
    if (folderRemoved) {
      EXPECT_TRUE(fs::is_empty(p.workDir.path()));
    } else {
      // The folder that held the name must be neither replaced nor filled.
      EXPECT_TRUE(fs::is_empty(cwd / "Io01.gif"));
      EXPECT_EQ(FilesIn(cwd), (std::vector<std::string>{"Io01.gif", "Io02.gif"}))
          << "the failed number is used up, no temporary file is left";
      EXPECT_TRUE(iotest::DecodeGif(cwd / "Io02.gif").ok);
    }
    // The count goes up for failed snapshots too, so a later one never tries the same number
    // again.
    EXPECT_EQ(p.sim.run.SnapshotCount, 2);
    // 0.05 * 40 = 2 days, more than forty steps of the sample file.
    EXPECT_GT(p.sim.model.SimTime, 0.05 * 40) << "the run went on";
  }
}

TEST(ManySnapshots, HundredAndOneAreNumberedOnAndAllDecode) {
  Program p;
  p.backend.SetClientSize(160, 120);
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  std::int64_t at = kT0;
  // One key every 100 ms, while a step takes 32 ms: about three steps lie between two snapshots,
  // so neighbouring pictures can differ.
  for (int i = 0; i < 101; ++i, at += 100'000) p.backend.PushText("s", kernel::WindowId::Main, at);
  ASSERT_EQ(p.Run({"p.par"}), 0);
  EXPECT_TRUE(p.backend.errors.empty());
  // Io01.gif .. Io99.gif, Io100.gif, Io101.gif
  auto name = [](int i) { return "Io" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".gif"; };
  // Sorted like the result of FilesIn, because by character Io100.gif and Io101.gif stand between
  // Io10.gif and Io11.gif.
  std::vector<std::string> expected;
  for (int i = 1; i <= 101; ++i) expected.push_back(name(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(p.workDir.path()), expected);
  // Checks the name helper itself: one digit is padded to two, three digits stay as they are.
  EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), "Io09.gif"));
  EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), "Io100.gif"));
  std::vector<Color> previous;
  // Counts the neighbours that differ, 100 pairs at most. Not every pair has to, since a small
  // picture may look the same after a few steps.
  int changed = 0;
  for (int i = 1; i <= 101; ++i) {
    const iotest::DecodedGif gif = iotest::DecodeGif(p.workDir / name(i));
    ASSERT_TRUE(gif.ok) << i << ": " << gif.error;
    EXPECT_EQ(gif.width, 160);
    EXPECT_EQ(gif.height, 120);
    if (!previous.empty() && gif.pixels != previous) ++changed;
    previous = gif.pixels;
  }
  EXPECT_GT(changed, 50) << "each shows its own moment";
}

// ---- keys ----

TEST(KeyFlood, HundredThousandKeysAtOnceKeep255AndTheRunGoesOn) {
  Program p;
  p.backend.SetClientSize(320, 240);
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  // All with one time stamp, so they arrive before a step can use any. The 255 that are kept need
  // 255 * 32 ms = 8.2 s, well before the late key at 30 s.
  for (int i = 0; i < 100'000; ++i) p.backend.PushText("x", kernel::WindowId::Main, kT0);
  // Long after the flood has drained, a key still acts.
  p.backend.PushText("s", kernel::WindowId::Main, kT0 + 30 * kSecond);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  // The buffer's length is taken over all logged ticks, the keys used only over the steps, by the
  // key at the front when the step began.
  std::size_t longest = 0;
  int stepsOnX = 0;
  for (const auto& r : p.log) longest = std::max(longest, r.keysBefore.size());
  for (const auto* r : p.Steps())
    if (!r->keysBefore.empty() && r->keysBefore.front() == 'x') ++stepsOnX;
  EXPECT_EQ(longest, 255u);
  EXPECT_EQ(stepsOnX, 255) << "one key per step, the rest were never buffered";
  EXPECT_TRUE(p.backend.errors.empty());
  // The one snapshot comes from the late key: the overflow has not left the keyboard dead.
  EXPECT_EQ(FilesIn(p.workDir.path()), (std::vector<std::string>{"Io01.gif"}));
  EXPECT_TRUE(p.kernel.KeyBuffer.empty());
  EXPECT_TRUE(AllFinite(p.sim.model));
}

// Pushes keys in bursts the buffer holds, each burst after the previous one is used up.
void PushKeys(Program& p, const std::vector<int>& keys, std::int64_t& at) {
  // Below the 255 keys the buffer keeps, so none is dropped.
  constexpr std::size_t kBurst = 200;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The next burst starts 200 * 40 ms = 8 s later; at one key per 32 ms step the last one was
    // used up after 6.4 s.
    if (i % kBurst == 0 && i > 0) at += static_cast<std::int64_t>(kBurst) * 40'000;
    p.backend.PushKey(keys[i], 0, kernel::WindowId::Main, at);
  }
  // Moves the caller's time past the last burst as well, so a quit pushed at that time cuts no key
  // off.
  at += static_cast<std::int64_t>(kBurst) * 40'000;
}

// Up halves the time step and Down doubles it. Both are exact in binary floating point, so a walk
// that meets no bound returns to precisely the value it began with.
TEST(KeyWalks, TimeStepStaysFiniteAndBoundedAndSymmetricWalksComeBack) {
  using kernel::kVkDown;
  using kernel::kVkUp;
  auto repeat = [](int key, int n) { return std::vector<int>(static_cast<std::size_t>(n), key); };
  auto concat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // 1000 pairs, 2000 keys in all, swinging between t and t / 2.
  std::vector<int> alternating;
  for (int i = 0; i < 1000; ++i) alternating.insert(alternating.end(), {kVkUp, kVkDown});
  struct Case {
    const char* name;
    std::vector<int> keys;
    double smallest, last;
  };
  const double t = 0.1;  // the time step of an asked start
  // 0.1 / 2^26 is about 1.49e-9, still above the lower bound 2^-30 = 9.3e-10, and one more halving
  // would pass it. 0.1 * 2^23 = 838861 is below 2^20 = 1048576, and doubling again would not be.
  // Keys at a bound do nothing, so the long walks end where the second half leads, not at the
  // start.
  const std::vector<Case> cases = {
      {"20 Up, 20 Down", concat(repeat(kVkUp, 20), repeat(kVkDown, 20)), t / (1 << 20), t},
      {"Up and Down in turn", alternating, t / 2, t},
      // Halving stops above the lower bound, doubling below the upper one.
      {"2000 Up, 2000 Down", concat(repeat(kVkUp, 2000), repeat(kVkDown, 2000)), t / (1 << 26),
       t * (1 << 23)},
      {"2000 Down, 2000 Up", concat(repeat(kVkDown, 2000), repeat(kVkUp, 2000)), t / (1 << 26),
       t / (1 << 26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    p.backend.SetClientSize(320, 240);
    p.Answer();
    p.Answer();
    p.Answer();
    std::int64_t at = kT0;
    PushKeys(p, c.keys, at);
    // The end is set by hand to the time PushKeys returned, after the last burst has been worked
    // off.
    p.backend.quitWhenScriptDone = false;
    p.backend.PushQuit(at);
    ASSERT_EQ(p.RunLogged(), 0);
    // Larger than any time step, so the first tick replaces it.
    double smallest = 1e300;
    int keySteps = 0;
    for (const auto& r : p.log) {
      // The bounds test looks at the magnitude only, so the sign needs a check of its own.
      ASSERT_GT(r.timeStep, 0);
      ASSERT_TRUE(sim::TimeStepInBounds(r.timeStep)) << r.timeStep;
      ASSERT_TRUE(std::isfinite(r.simTimeAfter));
      smallest = std::min(smallest, r.timeStep);
    }
    // Counted by ticks, not by moves of SimTime: far out in time a tiny step no longer
    // changes it.
    for (const auto& r : p.log)
      if (!r.keysBefore.empty() && r.startedBefore) ++keySteps;
    // A key that the bounds turn into nothing still uses up its tick, so the two counts must
    // agree.
    EXPECT_EQ(keySteps, static_cast<int>(c.keys.size())) << "every key was taken";
    EXPECT_DOUBLE_EQ(smallest, c.smallest);
    EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, c.last);
    EXPECT_TRUE(AllFinite(p.sim.model));
  }
}

TEST(KeyWalks, SixtyFourLeftArrowsStopAtTheLongestDelayAndRightArrowsBringItBack) {
  Program p;
  p.backend.SetClientSize(320, 240);
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  // The left arrows alone take over an hour of virtual time: the next keys are due at about 4265
  // s.
  p.backend.timeLimitMicros = 10LL * 3600 * kSecond;  // the virtual clock makes long waits free
  p.backend.quitWhenScriptDone = false;
  // The first eleven waits, 64 ms up to 65536 ms, add up to about two of the longest; with the 53
  // after them that makes some 55, within the 65 allowed for before the right arrows are sent.
  for (int i = 0; i < 64; ++i) p.backend.PushKey(kernel::kVkLeft, 0, kernel::WindowId::Main, kT0);
  // 32 ms doubled 11 times, then 53 waits of the longest delay.
  const std::int64_t leftDone = kT0 + 65LL * 65536 * 1000;
  for (int i = 0; i < 20; ++i)
    p.backend.PushKey(kernel::kVkRight, 0, kernel::WindowId::Main, leftDone);
  // A long wait still running and the shrinking ones after it take up to about 131 s, which leaves
  // some 69 s at the shortest delay.
  p.backend.PushQuit(leftDone + 200 * kSecond);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  EXPECT_FALSE(p.backend.timedOut);
  std::vector<int> afterLeft;
  int stepsAtLongest = 0;
  for (const auto* r : p.Steps()) {
    ASSERT_GE(r->frameDelay, sim::kMinFrameDelay);
    ASSERT_LE(r->frameDelay, sim::kMaxFrameDelay);
    // Ticks with code 13 at the front of the buffer are the ones that take a left arrow; the count
    // of 64 below confirms it. The delay logged is the one after the key has acted.
    if (!r->keysBefore.empty() && r->keysBefore.front() == 13) afterLeft.push_back(r->frameDelay);
    // Only steps without a waiting key are measured, and not the tick that starts the run.
    if (r->keysBefore.empty() && r->frameDelay == sim::kMaxFrameDelay && r->startedBefore) {
      EXPECT_GE(r->microsAfter - r->microsBefore, 65536LL * 1000) << "the long delay is waited";
      ++stepsAtLongest;
    }
  }
  ASSERT_EQ(afterLeft.size(), 64u);
  // 32 doubled once is 64, doubled eleven times 65536; from the eleventh key on the delay stays
  // there.
  EXPECT_EQ(afterLeft[0], 64);
  EXPECT_EQ(afterLeft[10], sim::kMaxFrameDelay);
  EXPECT_EQ(afterLeft[63], sim::kMaxFrameDelay);
  EXPECT_GE(stepsAtLongest, 1) << "the run still steps at the longest delay";
  EXPECT_EQ(p.sim.run.FrameDelay, 1) << "16 halvings reach 1, the rest keep it there";
  int fastSteps = 0;
  // At the longest delay a stretch of 100 s would hold one or two steps, so a thousand can only
  // come from the short one.
  for (const auto* r : p.Steps())
    if (r->microsBefore > leftDone + 100 * kSecond) ++fastSteps;
  EXPECT_GT(fastSteps, 1000) << "steps come every millisecond again";
}

// ---- a client area of no size ----

TEST(EmptyClientArea, RunsWithoutDrawingRefusesTheSnapshotAndRecoversOnResize) {
  struct Case {
    const char* name;
    bool emptyFromTheStart;
  };
  for (const Case c : {Case{"empty before the start", true}, Case{"resized to 0x0 while running",
                                                                  false}}) {
    SCOPED_TRACE(c.name);
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    // The area is empty either before the run lays out its picture or from 5 s on, with a picture
    // already drawn.
    if (c.emptyFromTheStart) p.backend.SetClientSize(0, 0);
    else p.backend.PushResize(0, 0, kT0);
    // The first key falls into the empty second, the other comes a second after the window has its
    // size again.
    p.backend.PushText("s", kernel::WindowId::Main, kT0 + kSecond);
    p.backend.PushResize(320, 240, kT0 + 2 * kSecond);
    p.backend.PushText("s", kernel::WindowId::Main, kT0 + 3 * kSecond);
    ASSERT_EQ(p.RunLogged({"p.par"}), 0);
    ASSERT_EQ(p.backend.errors.size(), 1u) << "the empty snapshot is refused";
    EXPECT_NE(p.backend.errors[0].find("Io01.gif"), std::string::npos) << p.backend.errors[0];
    // The refused snapshot used up number 1, so the good one is Io02.gif, and it must have the new
    // size of the window.
    EXPECT_EQ(FilesIn(p.workDir.path()), (std::vector<std::string>{"Io02.gif"}));
    const iotest::DecodedGif gif = iotest::DecodeGif(p.workDir / "Io02.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 240);
    // Counts from 10 ms after the resize up to the first key, so neither can blur the result. At
    // 32 ms a step about thirty fit in; more than ten are asked for.
    int stepsWhileEmpty = 0;
    for (const auto* r : p.Steps())
      if (r->microsBefore > kT0 + 10'000 && r->microsBefore < kT0 + kSecond) ++stepsWhileEmpty;
    EXPECT_GT(stepsWhileEmpty, 10) << "the run goes on with nothing to draw on";
    EXPECT_TRUE(AllFinite(p.sim.model));
  }
}

}  // namespace
