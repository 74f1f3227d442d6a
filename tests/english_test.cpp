// Whole runs in English: the texts a user reads come from po/en.po, and are found on the
// screen as pictures drawn from the literal English texts; the answers y/n are understood.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"
#include "kernel/drawing/text.h"
#include "kernel/window/eingabe.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/presentation/measure.h"
#include "simulation/run/runcontrol.h"
#include "tests/support/program_support.h"

namespace {

using iotest::Program;
using kernel::Canvas;
using kernel::Color;

// The backend's quitDelayMicros counts microseconds, so 12 * kSecond further down stands for
// twelve seconds.
constexpr std::int64_t kSecond = 1'000'000;

// The test's language, put back after it.
class English : public ::testing::Test {
 protected:
  // Empty means LANGUAGE was not set at all; TearDown then removes it instead of leaving an empty
  // value behind.
  std::optional<std::string> saved_;
  void SetUp() override {
    // The value is copied into a string before setenv runs, because the pointer from getenv may no
    // longer hold the old text afterwards.
    if (const char* v = std::getenv("LANGUAGE")) saved_ = v;
    ::setenv("LANGUAGE", "en", 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("LANGUAGE", saved_->c_str(), 1);
    else ::unsetenv("LANGUAGE");
  }
};

// Where the text, drawn in `font` in `ink`, stands within `area` of the canvas: every pixel of
// its glyphs in ink and every other pixel of its box not, at one place. Counts the places.
int PlacesOfText(const Canvas& c, const kernel::Font& font, const std::string& text, Color ink,
                 kernel::Rect area) {
  Canvas t;
  const int w = kernel::TextWidth(font, text), h = kernel::TextHeight(font);
  // The paper must differ from the ink, or every pixel of the box would count as glyph. Black ink
  // gets white paper, any other ink black.
  const Color paper = ink == kernel::MakeColor(0, 0, 0) ? kernel::MakeColor(255, 255, 255)
                                                       : kernel::MakeColor(0, 0, 0);
  t.Resize(w, h, paper);
  kernel::DrawTextRaw(t, font, 0, 0, text, ink, nullptr);
  // One flag per pixel, row by row: pixel (x, y) is at y * w + x. The inner assignment below
  // stores the flag, and its value is added to the count in the same statement.
  std::vector<bool> glyph(static_cast<std::size_t>(w * h));
  int inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) inked += glyph[y * w + x] = t.GetPixel(x, y) == ink;
  // A text without a single inked pixel would match every empty patch of the canvas, so its count
  // would mean nothing.
  EXPECT_GT(inked, 0) << text;
  int places = 0;
  // The whole box has to fit into both the area and the canvas. With an area 40 rows high from y =
  // 0 and a text 15 rows high, y0 runs from 0 to 25.
  for (int y0 = std::max(area.y, 0); y0 + h <= std::min(area.y + area.h, c.height); ++y0) {
    for (int x0 = std::max(area.x, 0); x0 + w <= std::min(area.x + area.w, c.width); ++x0) {
      // Only the box itself is compared, not what stands beside it, so a text that is part of a
      // longer one is counted too. The first differing pixel ends both inner loops.
      bool same = true;
      for (int y = 0; y < h && same; ++y)
        for (int x = 0; x < w && same; ++x)
          same = (c.GetPixel(x0 + x, y0 + y) == ink) == glyph[y * w + x];
      places += same;
    }
  }
  return places;
}

kernel::Rect Whole(const Canvas& c) { return {0, 0, c.width, c.height}; }

TEST_F(English, TheQuestionsTheDialogAndTheSceneAreEnglishAndYAnswersYes) {
  Program p;
  // The answers are queued before the run and used up in the order of the questions checked below:
  // factor, telescope only, inertial view.
  p.Answer("1000");
  p.Answer();   // telescope only: the offered "n"
  p.Answer("y");  // the inertial view
  ASSERT_EQ(p.RunLogged(), 0);

  EXPECT_EQ(p.Prompts(), (std::vector<std::string>{" Reduce the speed of light by the factor ",
                                                   "telescope view only (y/n) ?",
                                                   " Show the motion in the inertial frame (y/n) ? "}));
  // The question asks for the inertial frame, so a yes clears CoRotating.
  EXPECT_FALSE(p.sim.model.CoRotating) << "y answers yes";
  EXPECT_EQ(p.backend.dialogCaption, "Input");
  // The last question as it stood in the dialog: its words and the buttons'.
  const Canvas& dialog = p.kernel.dialog.canvas;
  // Question and buttons are drawn in different sizes, 15 and 11. A match needs the exact font,
  // since the comparison is pixel by pixel.
  const kernel::Font& label = kernel::GetFont("MS Sans Serif", 15, true);
  const kernel::Font& form = kernel::GetFont("MS Sans Serif", 11, true);
  const Color black = kernel::MakeColor(0, 0, 0);
  EXPECT_EQ(PlacesOfText(dialog, label, " Show the motion in the inertial frame (y/n) ? ", black,
                         Whole(dialog)), 1);
  EXPECT_EQ(PlacesOfText(dialog, form, "Cancel", black, kernel::EscRect(p.kernel.dialog)), 1);
  // The German label is looked for in the whole dialog, not just on its button, so it may not be
  // left over anywhere.
  EXPECT_EQ(PlacesOfText(dialog, form, "Abbruch", black, Whole(dialog)), 0);
  EXPECT_EQ(PlacesOfText(dialog, form, "OK", black, kernel::OkRect(p.kernel.dialog)), 1);

  // The scene: the legend and the row labels.
  const kernel::Surface& s = p.kernel.surface;
  const kernel::Font& font = kernel::DrawingFont(s);
  // LightGray and White are indices into the palette, not colours; the canvas holds the colours
  // they select.
  const Color gray = s.palette.Palette[static_cast<std::size_t>(s.palette.LightGray)];
  const Color white = s.palette.Palette[static_cast<std::size_t>(s.palette.White)];
  const int lh = s.LineHeight;
  const char* legend[] = {"\"<-\",\"->\": slower, faster", "  \"^\",\"v\": more, fewer positions of Io",
                          "  \"+\",\"-\": direction of time", "      \"e\": single step on/off",
                          "    \"Esc\": new questions"};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(PlacesOfText(s.canvas, font, legend[k - 1], gray, {0, (k - 1) * lh, 600, 2 * lh}), 1)
        << legend[k - 1];
  }
  const int bottom = s.MaxY();
  // The band reaches one line height above and below the row 50 pixels over the bottom; the label
  // of the perceived row is sought the same way around 114.
  EXPECT_EQ(PlacesOfText(s.canvas, font, "     true Io position", white,
                         {s.MaxX() / 2, bottom - 50 - lh, s.MaxX() / 2 + 1, 2 * lh}), 1);
  EXPECT_EQ(PlacesOfText(s.canvas, font, "perceived Io position", white,
                         {s.MaxX() / 2, bottom - 114 - lh, s.MaxX() / 2 + 1, 2 * lh}), 1);
  EXPECT_EQ(p.kernel.StatusText, " \"p\": pause, \"Esc\": cancel");
}

TEST_F(English, ThePreviousYesIsOfferedAsYAndAGermanJStillMeansYes) {
  Program p;
  // After a yes to telescope only, the two questions about the rows follow; in the test above, a
  // no led to the question about the inertial frame.
  p.Answer();
  p.Answer("j");  // telescope only, in German
  p.Answer();     // true row: the offered answer
  p.Answer("n");  // perceived row
  ASSERT_EQ(p.RunLogged(), 0);
  EXPECT_TRUE(p.sim.model.TelescopeOnly);
  EXPECT_TRUE(p.sim.model.ShowTrue);
  EXPECT_FALSE(p.sim.model.ShowPerceived);
  EXPECT_EQ(p.sim.setup.AnswerShowTrue, 'y') << "the offered yes is the English letter";
}

// A parameter file answers yes with y as with j; what it cannot use, and a refused answer in
// the dialog, are said in English; a snapshot that replaces an earlier run's file says so.
TEST_F(English, FilesTakeYRefusalsSayWhyAndAReplacedSnapshotSaysSo) {
  {
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", "x\ny\n3\ny\nY\nn\ny\n5\n");
    p.backend.quitDelayMicros = kSecond;
    ASSERT_EQ(p.Run({"p.par"}), 0);
    EXPECT_TRUE(p.backend.errors.empty());
    EXPECT_TRUE(p.sim.model.TelescopeOnly);
    EXPECT_TRUE(p.sim.model.ShowTrue);
    EXPECT_FALSE(p.sim.model.ShowPerceived);
    EXPECT_TRUE(p.sim.model.CoRotating) << "y on line 7 is the co-rotating view";
  }
  {
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", "x\ny\n2,5\nn\nj\nj\nj\n20\n");
    p.Answer("abc");  // and the dialog left open with the reason under the question
    // The unusable file does not fail the run: the error is reported, the question is asked in the
    // dialog instead, and the status stays 0.
    ASSERT_EQ(p.Run({"p.par"}), 0);
    ASSERT_EQ(p.backend.errors.size(), 1u);
    const std::string& error = p.backend.errors[0];
    EXPECT_NE(error.find("Invalid number in line 3 of "), std::string::npos) << error;
    // \x93 and \x94 are the curly quotes in Windows-1252. The literal is split after \x93 because
    // the digit 2 would otherwise be read as part of the hex escape.
    EXPECT_NE(error.find("p.par: \x93" "2,5\x94. Please use a decimal point: 2.5"), std::string::npos) << error;
    const Canvas& dialog = p.backend.lastDialogFrame;
    const kernel::Font& form = kernel::GetFont("MS Sans Serif", 11, true);
    EXPECT_EQ(PlacesOfText(dialog, form, "That is not a number", kernel::MakeColor(208, 0, 0), Whole(dialog)), 1);
  }
  {
    Program p;
    // Any existing file under the snapshot's name will do; its content is never looked at.
    iotest::WriteFile(p.workDir / "Io01.gif", "last lesson");
    for (int i = 0; i < 3; ++i) p.Answer();
    p.backend.PushPause(kSecond);
    p.Char('s');
    ASSERT_EQ(p.Run(), 0);
    const Canvas& screen = p.backend.screen;
    const kernel::Surface& s = p.kernel.surface;
    const Color white = s.palette.Palette[static_cast<std::size_t>(s.palette.White)];
    EXPECT_EQ(PlacesOfText(screen, kernel::DrawingFont(s), "Io01.gif replaced", white,
                           {screen.width / 2, 0, screen.width / 2, 100}), 1);
  }
}

TEST_F(English, TheMeasurementScreenIsEnglish) {
  Program p;
  // Factor 2.5, co-rotating, both rows, 20 steps per day: eclipses come quickly.
  iotest::WriteFile(p.exeDir / "p.par", "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n");
  p.backend.quitDelayMicros = 12 * kSecond;
  ASSERT_EQ(p.Run({"p.par"}), 0);
  // The eclipse count depends on the run, so the pattern leaves it open and fixes only the wording
  // and both factors. The same line is then sought as a picture below.
  const std::string line = sim::ResultLine(p.sim.measure, p.sim.model.LightSpeed);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      line, m, std::regex(R"(Measured from (\d+) eclipses: cSim = c/2\.50 \(set: c/2\.50\))")))
      << line;

  for (const auto& [w, h] : {std::pair{1280, 1024}, std::pair{640, 480}}) {
    // The run is over; its measurement is drawn again at two sizes. Canvas, ScreenWidth and
    // ScreenHeight are changed together so that they agree.
    p.kernel.surface.canvas.Resize(w, h, kernel::MakeColor(0, 0, 0));
    p.kernel.surface.ScreenWidth = w;
    p.kernel.surface.ScreenHeight = h;
    const kernel::Surface picture = sim::MeasurementPicture(p.sim, p.kernel, true);
    const Canvas& c = picture.canvas;
    const kernel::Font& font = kernel::DrawingFont(picture);
    const auto& pal = picture.palette.Palette;
    const Color white = pal[static_cast<std::size_t>(picture.palette.White)];
    const Color gray = pal[static_cast<std::size_t>(picture.palette.LightGray)];
    const Color green = pal[static_cast<std::size_t>(picture.palette.LightGreen)];
    const std::string where = std::to_string(w) + "x" + std::to_string(h);
    EXPECT_EQ(PlacesOfText(c, font, "Measuring the speed of light from Io's eclipses", white, Whole(c)), 1)
        << where;
    EXPECT_EQ(PlacesOfText(c, font, "Press any key to continue", gray, Whole(c)), 1) << where;
    EXPECT_EQ(PlacesOfText(c, font, line, green, Whole(c)), 1) << where;
    EXPECT_EQ(PlacesOfText(c, font, "time of observation t (days)", gray, Whole(c)), 1) << where;
    EXPECT_EQ(PlacesOfText(c, font, "lateness t - T0 - n\xB7P (days)", gray, Whole(c)), 1) << where;
    EXPECT_GE(PlacesOfText(c, font, "eclipse start", gray, Whole(c)), 1) << where;
    // The literal is split because D is a hex digit and would extend the escape \xB7; the P after
    // \xB7 in the lateness label is not, so that one needs no split.
    EXPECT_EQ(PlacesOfText(c, font, "prediction k\xB7" "D(t)", gray, Whole(c)), 1) << where;
    if (w >= 1280) {  // the table, where it has room
      EXPECT_EQ(PlacesOfText(c, font, "t observed (days)", white, Whole(c)), 1) << where;
      EXPECT_EQ(PlacesOfText(c, font, "delay (days)", white, Whole(c)), 1) << where;
    }
  }
}

TEST(EnglishExecutable, HelpAndTheBatchResultLineFollowTheLanguage) {
  const std::filesystem::path exe = std::filesystem::path(IO_BINARY_DIR) / "Io";
  iotest::TempDir cwd;
  // LANG alone decides when LANGUAGE is not set (ctest sets it to de for the German tests).
  const char* saved = std::getenv("LANGUAGE");
  // The old values are kept as strings because the pointers from getenv may not survive the
  // changes below. This test has no fixture to put them back.
  const std::optional<std::string> language = saved ? std::optional<std::string>(saved) : std::nullopt;
  const char* savedLang = std::getenv("LANG");
  const std::optional<std::string> lang = savedLang ? std::optional<std::string>(savedLang) : std::nullopt;
  ::unsetenv("LANGUAGE");
  ::setenv("LANG", "en_US.UTF-8", 1);
  const iotest::ExeResult help = iotest::RunExecutable(exe, {"--help"}, cwd.path());
  const iotest::ExeResult wrong = iotest::RunExecutable(exe, {"--bogus"}, cwd.path());
  // German in every form of its name, whatever LANG says.
  std::vector<iotest::ExeResult> germanForms = {
      iotest::RunExecutable(exe, {"--lang", "de.UTF-8", "--help"}, cwd.path()),
      iotest::RunExecutable(exe, {"--lang=de_CH.UTF-8", "--help"}, cwd.path())};
  // LANG is still en_US.UTF-8 here, so German can only come from LANGUAGE. In a list such as
  // de.UTF-8:en the first entry wins. The loop variable hides the saved value of the same name
  // only inside the loop.
  for (const char* language : {"de_AT", "de.UTF-8:en", "de_DE@euro:en"}) {
    ::setenv("LANGUAGE", language, 1);
    germanForms.push_back(iotest::RunExecutable(exe, {"--help"}, cwd.path()));
  }
  ::unsetenv("LANGUAGE");
  ::setenv("LANG", "C.UTF-8", 1);
  const iotest::ExeResult german = iotest::RunExecutable(exe, {"--help"}, cwd.path());
  iotest::WriteFile(cwd / "p.par", "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n");
  const iotest::ExeResult batch = iotest::RunExecutable(
      exe, {"--lang", "en", "--batch", "--days", "20", "p.par"}, cwd.path());
  const iotest::ExeResult badLang = iotest::RunExecutable(exe, {"--lang", "e n"}, cwd.path());
  // --lang decides before the command line's own errors are worded.
  const iotest::ExeResult wrongEn = iotest::RunExecutable(exe, {"--bogus", "--lang=en"}, cwd.path());
  const iotest::ExeResult french = iotest::RunExecutable(exe, {"--lang", "fr", "--version"}, cwd.path());
  // Every program run is done by now. LANGUAGE was last unset, so it needs setting only if it had
  // a value; LANG was last set and needs the else branch.
  if (language) ::setenv("LANGUAGE", language->c_str(), 1);
  if (lang) ::setenv("LANG", lang->c_str(), 1);
  else ::unsetenv("LANG");

  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the very start, so this checks how the output begins.
  EXPECT_EQ(help.out.rfind("Usage: Io [OPTIONS] [PARAMETER_FILE]\n\n", 0), 0u) << help.out;
  for (const char* part : {"  --lang LANGUAGE     show the texts in LANGUAGE", "Keys during a run:\n",
                           "Exit status: 0 success, 1 error during the run, 2 wrong usage.\n"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(help.out.find("Aufruf"), std::string::npos);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "Io: Unknown option \u201C--bogus\u201D\n\u201CIo --help\u201D shows all options.\n");
  EXPECT_EQ(german.out.rfind("Aufruf: Io [OPTIONEN] [PARAMETERDATEI]\n", 0), 0u) << "C is German";
  for (const iotest::ExeResult& r : germanForms) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Aufruf: Io [OPTIONEN] [PARAMETERDATEI]\n", 0), 0u) << r.out.substr(0, 40);
    EXPECT_EQ(r.err, "");
  }

  EXPECT_EQ(batch.status, 0) << batch.err;
  // regex_match covers the whole output, so the batch run may print nothing but this one line.
  EXPECT_TRUE(std::regex_match(batch.out,
                               std::regex(R"(Measured from \d+ eclipses: cSim = c/2\.50 \(set: c/2\.50\)\n)")))
      << batch.out;
  EXPECT_EQ(badLang.status, 2);
  EXPECT_NE(badLang.err.find("--lang"), std::string::npos) << badLang.err;
  EXPECT_EQ(wrongEn.err, "Io: Unknown option \u201C--bogus\u201D\n\u201CIo --help\u201D shows all options.\n");
  EXPECT_EQ(french.status, 0);
  // A well-formed but untranslated language is only a notice, worded in German, and the status
  // stays 0; the malformed name "e n" above ends with 2.
  EXPECT_EQ(french.err, "Io: Keine \u00DCbersetzung f\u00FCr \u201Efr\u201C: die Texte bleiben deutsch\n");
}

}  // namespace
