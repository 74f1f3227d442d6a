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
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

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
  EXPECT_EQ(sim::SnapshotFileName(s.setup.ProgramBaseName, 1), "Io01.gif");
}

TEST(ProgramNames, InitialisationSetsTheModelConstantsAndDefaults) {
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, {});
  k.exePath = "/opt/io/Io";
  s.model.FirstStep = false;
  sim::InitProgram(s, k);
  EXPECT_DOUBLE_EQ(s.model.OmegaEarth, 0.017202423838958484);
  EXPECT_DOUBLE_EQ(s.model.OmegaJupiter, 0.0014467976315356169);
  EXPECT_DOUBLE_EQ(s.model.Moons[sim::kIo].Omega, 3.549822207446094);
  EXPECT_NEAR(s.model.Moons[sim::kIo].ShadowHalfAngle, 0.17002271616817266, 1e-15);
  EXPECT_TRUE(s.model.FirstStep);
  EXPECT_EQ(s.setup.FactorText, "1");
  EXPECT_EQ(std::string({s.setup.AnswerTelescopeOnly, s.setup.AnswerShowTrue,
                         s.setup.AnswerShowPerceived, s.setup.AnswerInertial}),
            "njjn");
}

struct Expected {
  std::string factorText;
  double lightSpeed;
  double timeStep;
  std::string answers;  // telescope, true, perceived, line 7
};

// Reads `content` as the parameter file into s; returns the error message if there was one.
std::optional<std::string> Read(sim::Simulation& s, const std::string& content) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", content);
  sim::ResetSimulationState(s, {"p.par"});
  s.setup.ProgramFolder = dir.path().string() + "/";
  try {
    sim::ReadParameterFile(s);
  } catch (const kernel::IoError& e) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Simulation s;
    const auto error = Read(s, c.content);
    ASSERT_FALSE(error) << *error;
    EXPECT_TRUE(s.setup.ParamsFromFile);
    EXPECT_EQ(s.setup.FactorText, c.want.factorText);
    EXPECT_DOUBLE_EQ(s.model.LightSpeed, c.want.lightSpeed);
    EXPECT_DOUBLE_EQ(s.model.TimeStep, c.want.timeStep);
    const std::string answers{s.setup.AnswerTelescopeOnly, s.setup.AnswerShowTrue,
                              s.setup.AnswerShowPerceived, s.setup.AnswerInertial};
    EXPECT_EQ(answers, c.want.answers);
    auto yes = [](char a) { return a == 'j' || a == 'J'; };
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
    const char* message;
    const char* factorTextAfter;  // values read before the error stay
  };
  const std::vector<Case> cases = {
      {"decimal comma", "x\ny\n2,5\nn\nj\nj\nj\n20\n", "Ung\xFCltige Zahl in Zeile 3", "1"},
      {"blank lines move the number", "x\ny\n\n\nabc\n", "Ung\xFCltige Zahl in Zeile 5", "1"},
      {"factor zero", "x\ny\n0\nn\nj\nj\nj\n20\n", "Zeile 3", "1"},
      {"negative factor", "x\ny\n-2.5\nn\nj\nj\nj\n20\n", "Zeile 3", "1"},
      {"negative factor that rounds to zero", "x\ny\n-0.4\nn\nj\nj\nj\n20\n", "Zeile 3", "1"},
      {"factor too small for a finite speed", "x\ny\n1e-320\nn\nj\nj\nj\n20\n", "Zeile 3", "1"},
      {"factor beyond a double", "x\ny\n1e400\nn\nj\nj\nj\n20\n", "Zeile 3", "1"},
      {"zero steps per day", "x\ny\n2.5\nn\nj\nj\nj\n0\n", "Zeile 8", "3"},
      {"negative steps per day", "x\ny\n2.5\nn\nj\nj\nj\n-20\n", "Zeile 8", "3"},
      {"steps per day giving a too long step", "x\ny\n2.5\nn\nj\nj\nj\n1e-7\n", "Zeile 8", "3"},
      {"steps per day giving a too short step", "x\ny\n2.5\nn\nj\nj\nj\n1e10\n", "Zeile 8", "3"},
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
    EXPECT_FALSE(s.setup.ParamsFromFile);
    EXPECT_EQ(s.setup.FactorText, c.factorTextAfter);
    EXPECT_TRUE(sim::TimeStepInBounds(s.model.TimeStep));
    EXPECT_TRUE(std::isfinite(s.model.LightSpeed) && s.model.LightSpeed != 0);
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
  const int before = ink(s.canvas);
  sim::Simulation sim;
  sim::ShowInfoFile(sim, k);
  kernel::Canvas alone;
  alone.Resize(1200, 60, 0);
  const kernel::Font& font = kernel::DrawingFont(s);
  kernel::DrawTextRaw(alone, font, 0, 0, "Kopf", white, nullptr);
  kernel::DrawTextRaw(alone, font, 0, 20, line, white, nullptr);
  EXPECT_EQ(ink(s.canvas) - before, ink(alone));
}

}  // namespace
