// Set-up: names taken from the executable's path, and the parameter file's format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/window/fenstergraf.h"
#include "base/ioerror.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/text.h"
#include "kernel/window/eingabe.h"
#include "kernel/window/keycodes.h"
#include "simulation/app/cli.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

// The folder runs up to and including the last slash and is empty when the path has none. The base
// name loses its ending at the last dot, so a.b.exe gives a.b, but a dot in a folder name doesn't
// count, and neither does one that begins the name, as in .io.
TEST(ProgramNames, FolderAndBaseNameFromTheExecutablePath) {
  sim::Simulation s;
  struct Case {
    const char* path;
    const char* folder;
    const char* base;
  };
  for (const Case c : {Case{"/opt/io/Io", "/opt/io/", "Io"},
                       Case{"/opt/io/Io.exe", "/opt/io/", "Io"},
                       Case{"/opt/v1.2/Io", "/opt/v1.2/", "Io"},
                       Case{"/opt/a.b.exe", "/opt/", "a.b"},
                       Case{"Io", "", "Io"},
                       Case{"/x/.io", "/x/", ".io"},
                       Case{"/Io", "/", "Io"}}) {
    kernel::Kernel k;
    sim::ResetSimulationState(s, {});
    k.exePath = c.path;
    sim::InitProgram(s, k);
    EXPECT_EQ(s.setup.ProgramFolder, c.folder) << c.path;
    EXPECT_EQ(s.setup.ProgramBaseName, c.base) << c.path;
    EXPECT_TRUE(s.setup.ProgramInitialised);
    EXPECT_FALSE(s.setup.ParamsFromFile);
  }
  // s still holds the names from the last row, /Io, and the number is padded to two digits.
  EXPECT_EQ(sim::SnapshotFileName(s.setup.ProgramBaseName, 1), "Io01.gif");
}

TEST(ProgramNames, InitialisationSetsTheModelConstantsAndDefaults) {
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, {});
  k.exePath = "/opt/io/Io";
  // Set to the opposite value first, so that the check below proves InitProgram sets it.
  s.model.FirstStep = false;
  sim::InitProgram(s, k);
  EXPECT_DOUBLE_EQ(s.model.OmegaEarth, 0.017202423838958484);
  EXPECT_DOUBLE_EQ(s.model.OmegaJupiter, 0.0014467976315356169);
  EXPECT_DOUBLE_EQ(s.model.Moons[sim::kIo].Omega, 3.549822207446094);
  // EXPECT_DOUBLE_EQ allows four units in the last place, about 1.1e-16 at this size; the wider
  // 1e-15 leaves more room for rounding.
  EXPECT_NEAR(s.model.Moons[sim::kIo].ShadowHalfAngle, 0.17002271616817266, 1e-15);
  EXPECT_TRUE(s.model.FirstStep);
  EXPECT_EQ(s.setup.FactorText, "1");
  EXPECT_EQ(std::string({s.setup.AnswerTelescopeOnly, s.setup.AnswerShowTrue,
                         s.setup.AnswerShowPerceived, s.setup.AnswerInertial}),
            "njjn");
}

struct Expected {
  // The factor rounded to a whole number, halves upwards, so 2.5 reads 3; a factor that would
  // round to 0 keeps its own text, such as 0.4.
  std::string factorText;
  // 172.8 divided by the factor as written, not as rounded: 2.5 gives 69.12, where 3 would give
  // 57.6.
  double lightSpeed;
  double timeStep;
  std::string answers;  // telescope, true, perceived, line 7
};

// Reads `content` as the parameter file into s; returns the error message if there was one.
std::optional<std::string> Read(sim::Simulation& s, const std::string& content,
                                const std::string& skyDate = "") {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", content);
  // The reset lets one Simulation be read into several times. It comes before the date and the
  // folder so that these are set on the fresh state.
  sim::ResetSimulationState(s, {"p.par"});
  s.options.skyDate = skyDate;
  s.setup.ProgramFolder = dir.path().string() + "/";
  try {
    sim::ReadParameterFile(s);
  } catch (const kernel::IoError& e) {
    // Only an IoError becomes a message; another exception passes through and fails the test.
    return std::string(e.what());
  }
  return std::nullopt;
}

TEST(ParameterFormat, NumbersAndAnswersAsTheyAreRead) {
  struct Case {
    const char* name;
    std::string content;
    Expected want;
  };
  const std::vector<Case> cases = {
      {"example", "x\ny\n2.5\nn\nj\nj\nj\n20\n", {"3", 69.12, 0.05, "njjj"}},
      {"blank lines and tabs before numbers, text after them",
       "x\ny\n\n\n \t 7 Faktor 9\nJ\nn\nj\nn\n\n\t\n  4   Schritte\n", {"7", 172.8 / 7, 0.25, "Jnjn"}},
      {"CR LF line ends, no end on the last line", "x\r\ny\r\n1.5\r\nj\r\nj\r\nn\r\nJ\r\n8",
       {"2", 115.2, 0.125, "jjnJ"}},
      {"empty answer lines are no", "x\ny\n0.5\n\n\n\n\n10\n", {"1", 345.6, 0.1, "\r\r\r\r"}},
      {"exponent", "x\ny\n2.5\nn\nj\nj\nn\n2e1\n", {"3", 69.12, 0.05, "njjn"}},
      {"a factor that rounds to zero is shown as it is", "x\ny\n0.4\nn\nj\nj\nj\n20\n",
       {"0.4", 432, 0.05, "njjj"}},
      {"a small positive factor too", "x\ny\n0.25\nn\nj\nj\nj\n20\n", {"0.25", 691.2, 0.05, "njjj"}},
      {"UTF-8 comments", "Größe ä\nÜbung\n1000 ß\nn\nj\nj\nj\n20\n", {"1000", 0.1728, 0.05, "njjj"}},
      {"more than eight lines", "x\ny\n3\nn\nj\nj\nj\n5\nmehr\nnoch mehr\n", {"3", 57.6, 0.2, "njjj"}},
      {"y answers yes as j does", "x\ny\n3\ny\nY\nn\ny\n5\n", {"3", 57.6, 0.2, "jJnj"}},
      {"the least factor", "x\ny\n0.001\nn\nj\nj\nj\n20\n", {"0.001", 172800, 0.05, "njjj"}},
      {"the largest factor", "x\ny\n100000\nn\nj\nj\nj\n20\n", {"100000", 0.001728, 0.05, "njjj"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Simulation s;
    const auto error = Read(s, c.content);
    // The streamed message is evaluated only when the assertion fails, so *error is not touched
    // when there is no error.
    ASSERT_FALSE(error) << *error;
    EXPECT_TRUE(s.setup.ParamsFromFile);
    EXPECT_EQ(s.setup.FactorText, c.want.factorText);
    EXPECT_DOUBLE_EQ(s.model.LightSpeed, c.want.lightSpeed);
    EXPECT_DOUBLE_EQ(s.model.TimeStep, c.want.timeStep);
    const std::string answers{s.setup.AnswerTelescopeOnly, s.setup.AnswerShowTrue,
                              s.setup.AnswerShowPerceived, s.setup.AnswerInertial};
    EXPECT_EQ(answers, c.want.answers);
    auto yes = [](char a) { return a == 'j' || a == 'J'; };  // y and Y read as j and J
    EXPECT_EQ(s.model.TelescopeOnly, yes(answers[0]));
    EXPECT_EQ(s.model.ShowTrue, yes(answers[1]));
    EXPECT_EQ(s.model.ShowPerceived, yes(answers[2]));
    EXPECT_EQ(s.model.CoRotating, yes(answers[3])) << "yes on line 7 is the co-rotating view";
  }
}

TEST(ParameterFormat, ErrorsNameTheLineAndTheFileAndKeepWhatWasRead) {
  struct Case {
    const char* name;
    std::string content;
    // The messages are Windows-1252 bytes, and only a part is compared. A literal is split where a
    // hex digit follows an escape, because "\x842" would be read as one number.
    const char* message;
    const char* factorTextAfter;  // values read before the error stay
    // An empty text is found in every string, so rows that leave it out check nothing more.
    std::string says = "";          // what stands there and what was expected
  };
  const std::vector<Case> cases = {
      {"decimal comma", "x\ny\n2,5\nn\nj\nj\nj\n20\n",
       "Ung\xFCltige Zahl in Zeile 3 von ", "1", ": \x84" "2,5\x93. Bitte einen Dezimalpunkt verwenden: 2.5"},
      {"blank lines move the number", "x\ny\n\n\nabc\n", "Ung\xFCltige Zahl in Zeile 5 von ", "1",
       ": \x84" "abc\x93. Erwartet wird eine Zahl wie 1000 oder 2.5"},
      {"a comma that does not make a number", "x\ny\n2,5,1\n", "Ung\xFCltige Zahl in Zeile 3 von ", "1",
       ": \x84" "2,5,1\x93. Erwartet wird eine Zahl wie 1000 oder 2.5"},
      {"a long line of text is named by its start", "x\ny\n" + std::string(100, 'x') + "\n",
       "Ung\xFCltige Zahl in Zeile 3 von ", "1", ": \x84" + std::string(40, 'x') + "\x85\x93. Erwartet"},
      {"factor zero", "x\ny\n0\nn\nj\nj\nj\n20\n", "Unbrauchbarer Verkleinerungsfaktor in Zeile 3 von ", "1",
       ": \x84" "0\x93. Der Faktor muss gr\xF6\xDF" "er als 0 sein"},
      {"negative factor", "x\ny\n-2.5\nn\nj\nj\nj\n20\n", "Zeile 3", "1", "\x84-2.5\x93. Der Faktor muss gr\xF6\xDF" "er als 0"},
      {"negative factor that rounds to zero", "x\ny\n-0.4\nn\nj\nj\nj\n20\n", "Zeile 3", "1", "muss gr\xF6\xDF" "er als 0"},
      {"factor below the least", "x\ny\n0.00099\nn\nj\nj\nj\n20\n", "Zeile 3", "1",
       "\x84" "0.00099\x93. Der Faktor muss mindestens 0.001 sein"},
      {"factor too small for a finite speed", "x\ny\n1e-320\nn\nj\nj\nj\n20\n", "Zeile 3", "1", "mindestens 0.001"},
      {"factor above the largest", "x\ny\n100001\nn\nj\nj\nj\n20\n", "Zeile 3", "1",
       "\x84" "100001\x93. Der Faktor darf h\xF6" "chstens 100000 sein"},
      {"factor beyond a double", "x\ny\n1e400\nn\nj\nj\nj\n20\n", "Zeile 3", "1",
       "\x84" "1e400\x93. Der Faktor darf h\xF6" "chstens 100000 sein"},
      {"negative factor beyond a double", "x\ny\n-1e400\nn\nj\nj\nj\n20\n", "Zeile 3", "1", "gr\xF6\xDF" "er als 0"},
      {"zero steps per day", "x\ny\n2.5\nn\nj\nj\nj\n0\n", "Unbrauchbare Zahl der Schritte pro Tag in Zeile 8 von ", "3",
       ": \x84" "0\x93. Erlaubt sind 1/1048576 bis 1073741824 Schritte pro Tag"},
      {"negative steps per day", "x\ny\n2.5\nn\nj\nj\nj\n-20\n", "Zeile 8", "3", "\x84-20\x93. Erlaubt"},
      {"steps per day giving a too long step", "x\ny\n2.5\nn\nj\nj\nj\n1e-7\n", "Zeile 8", "3", "\x84" "1e-7\x93"},
      {"steps per day giving a too short step", "x\ny\n2.5\nn\nj\nj\nj\n1e10\n", "Zeile 8", "3", "\x84" "1e10\x93"},
      {"ends before the answers", "x\ny\n2.5\nn\n", "Datei endet", "3"},
      {"ends before the last number", "x\ny\n2.5\nn\nj\nj\nj\n\n  \n", "Datei endet", "3"},
      {"empty file", "", "Datei endet", "1"},
      {"binary number", std::string("x\ny\n\x01\x7f" "2\x80\xff\n", 10), "Ung\xFCltige Zahl in Zeile 3", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Simulation s;
    const auto error = Read(s, c.content);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.message), std::string::npos) << *error;
    EXPECT_NE(error->find("p.par"), std::string::npos) << *error;
    EXPECT_NE(error->find(c.says), std::string::npos) << *error;
    EXPECT_FALSE(s.setup.ParamsFromFile);
    EXPECT_EQ(s.setup.FactorText, c.factorTextAfter);
    // A refused value must not reach the model: 0 steps per day or a factor of 0 would mean a
    // division by zero.
    EXPECT_TRUE(sim::TimeStepInBounds(s.model.TimeStep));
    EXPECT_TRUE(std::isfinite(s.model.LightSpeed) && s.model.LightSpeed != 0);
  }
}

// In the real sky the factor stops at 1000, so the Earth never outruns the light.
TEST(ParameterFormat, TheRealSkyTakesFactorsUpTo1000) {
  sim::Simulation s;
  EXPECT_FALSE(Read(s, "x\ny\n1000\nn\nj\nj\nj\n20\n", "2016-01-01"));
  const auto error = Read(s, "x\ny\n1000.5\nn\nj\nj\nj\n20\n", "2016-01-01");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("in Zeile 3 von "), std::string::npos) << *error;
  EXPECT_NE(error->find("\x84" "1000.5\x93. Am wirklichen Himmel darf der Faktor h\xF6" "chstens 1000 sein"),
            std::string::npos)
      << *error;
  EXPECT_FALSE(Read(s, "x\ny\n1000.5\nn\nj\nj\nj\n20\n")) << "the circles take it";
}

// ---- the questions ----

// What each question showed under itself when it was put up, and its first frame.
class RefusalWatcher : public kernel::HeadlessBackend {
 public:
  // Only a reference is kept, so the kernel must outlive the watcher; the test declares it first.
  explicit RefusalWatcher(const kernel::Kernel& k) : k_(k) {}
  void ShowDialog(int x, int y, int w, int h, const std::string& caption) override {
    HeadlessBackend::ShowDialog(x, y, w, h, caption);
    // Reads the reason from the kernel at the moment the question goes up, so it has to be set
    // before ShowDialog is called.
    refusals.push_back(k_.dialog.refusal);
    framed = false;
  }
  void PresentDialog(const kernel::Canvas& canvas) override {
    HeadlessBackend::PresentDialog(canvas);
    // Only the first frame after a ShowDialog is kept, so frames[i] belongs to refusals[i] as long
    // as each question is drawn.
    if (!framed) frames.push_back(canvas);
    framed = true;
  }
  std::vector<std::string> refusals;
  std::vector<kernel::Canvas> frames;

 private:
  const kernel::Kernel& k_;
  // Starts true so that a frame drawn before the first question isn't recorded.
  bool framed = true;
};

// Whether the frame shows exactly `line` under the question, centred in the dialog's red: the
// rows between the question and the edit hold its glyphs and no other red pixel.
bool ShowsRefusal(const kernel::Canvas& frame, const std::string& line) {
  const kernel::DialogStyle style;
  const kernel::Font& font = kernel::GetDialogFont(style.form);
  kernel::Canvas want;
  want.Resize(frame.width, style.editTop, style.paper);
  // A line wider than the dialog starts at the left edge; otherwise half the spare width is left
  // of it.
  kernel::DrawTextRaw(want, font, std::max(0, (frame.width - kernel::TextWidth(font, line)) / 2),
                      style.refusalTop, line, style.stopRed, nullptr);
  // Compares only whether a pixel is red, so text in another colour does not disturb. An empty
  // line draws nothing, so then a single red pixel fails.
  for (int y = 0; y < style.editTop; ++y)
    for (int x = 0; x < frame.width; ++x)
      if ((frame.GetPixel(x, y) == style.stopRed) != (want.GetPixel(x, y) == style.stopRed)) return false;
  return true;
}

// A refused factor is asked again with the reason under the question, whatever is wrong
// with it, in the circles and in the real sky; a question answered clears it.
TEST(Questions, ARefusedFactorIsAskedAgainWithTheReasonUnderIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> typed;    // each answered with Enter
    std::vector<std::string> refusals;  // what each question put up shows under it
  };
  const std::string noNumber = "Das ist keine Zahl";
  // The reason for an answer shows under the next question, so the reasons begin with an empty one
  // and run one place behind the answers: -5 is second, its reason third. A decimal comma is taken
  // here, unlike in the file: 2,5 is accepted and the next question shows nothing. The last two
  // empty answers go to the questions after the factor.
  const Case cases[] = {
      {"circles",
       {},
       {"abc", "-5", "nan", "1e400", "0,0001", "100001", "2,5", "", ""},
       {"", noNumber, "Der Faktor muss gr\xF6\xDF" "er als 0 sein", noNumber,
        "Der Faktor darf h\xF6" "chstens 100000 sein", "Der Faktor muss mindestens 0.001 sein",
        "Der Faktor darf h\xF6" "chstens 100000 sein", "", ""}},
      {"real sky",
       {"--sky", "2016-01-01"},
       {"5000", "1000", "", ""},
       {"", "Am wirklichen Himmel darf der Faktor h\xF6" "chstens 1000 sein", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iotest::TempDir dir;
    // The run starts in a folder of its own, so no file from the usual working directory can
    // change which questions come.
    iotest::WorkingDir cwd(dir.path());
    sim::Simulation s;
    kernel::Kernel k;
    RefusalWatcher be(k);
    for (const std::string& t : c.typed) {
      be.PushText(t, kernel::WindowId::Dialog);
      be.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog);
    }
    const auto call = sim::ParseCommandLine(c.args);
    ASSERT_EQ(call.action, sim::ParsedCommandLine::Action::Run) << call.error;
    EXPECT_EQ(sim::RunProgramWithOptions(s, k, be, call.options), 0);
    EXPECT_EQ(be.refusals, c.refusals);
    // The loop below indexes both lists, so unequal lengths must stop the test here.
    ASSERT_EQ(be.frames.size(), c.refusals.size());
    for (std::size_t i = 0; i < be.frames.size(); ++i)
      EXPECT_TRUE(ShowsRefusal(be.frames[i], c.refusals[i])) << i << ": " << c.refusals[i];
    EXPECT_TRUE(k.Started) << "the run began";
  }
}

// Io.inf on a phone's narrow screen: its long lines wrap at their blanks, so every word
// stands whole on the screen under the questions.
TEST(InfoText, LongLinesWrapOnANarrowScreen) {
  iotest::TempDir dir;
  iotest::WorkingDir cwd(dir.path());
  const std::string line =
      "  Pfeil links/rechts: langsamer/schneller    Pfeil hoch/runter: feinere/grobere Schritte";
  iotest::WriteFile(dir / "Io.inf", "\nKopf\n" + line + "\n");
  kernel::Kernel k;
  kernel::InitModules(k, "/opt/io/Io");
  kernel::Surface& s = k.surface;
  s.canvas.Resize(390, 844, 0);
  s.ScreenWidth = 390;
  s.ScreenHeight = 844;
  kernel::InitPalette(s);
  kernel::SetTextFont(s, "Courier", 10, 0);
  kernel::SetTextBackground(s, s.palette.Black);
  const kernel::Color white = s.palette.Palette[static_cast<std::size_t>(s.palette.White)];
  const auto ink = [&](const kernel::Canvas& c) {
    return static_cast<int>(std::count(c.pixels.begin(), c.pixels.end(), white));
  };
  // White pixels that are there already are subtracted later, so only the info text counts.
  const int before = ink(s.canvas);
  sim::Simulation sim;
  // Before :: only namespaces, types and templates are looked up, so the variable sim does not
  // hide the namespace here.
  sim::ShowInfoFile(sim, k);
  kernel::Canvas alone;
  // The canvas is wide so that the long line can stand unbroken, and the two lines are set 20 rows
  // apart to keep their glyphs from overlapping.
  alone.Resize(1200, 60, 0);
  const kernel::Font& font = kernel::DrawingFont(s);
  kernel::DrawTextRaw(alone, font, 0, 0, "Kopf", white, nullptr);
  kernel::DrawTextRaw(alone, font, 0, 20, line, white, nullptr);
  // Blanks have no ink, so breaking a line at them changes no count, while a letter cut off at the
  // edge makes it smaller.
  EXPECT_EQ(ink(s.canvas) - before, ink(alone));
}

}  // namespace
