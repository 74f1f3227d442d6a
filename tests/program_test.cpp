// The whole program on the headless backend, through its real entry and the real dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/presentation/scene.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using iotest::Program;
using kernel::Color;

// Written out here and compared character by character, leading and trailing spaces included, so a
// changed wording in the program fails the tests.
const char* const kFactorPrompt = " Verkleinerung der Lichtgeschwindigkeit um den Faktor ";
const char* const kTelescopePrompt = "nur Fernrohransicht (j/n) ?";
const char* const kInertialPrompt = " Soll Bewegung im Inertialsystem dargestellt werden (j/n) ? ";
const char* const kKeyHelp = " \"p\": Pause, \"Esc\": Abbruch";

// The example parameter file: factor 2.5, co-rotating, both rows, 20 steps per day.
const char* const kSampleParams =
    "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n";

// In microseconds, the unit of the backend's virtual clock.
constexpr std::int64_t kSecond = 1'000'000;
// Virtual time at which scripted keys of the main window may come (the start is over).
constexpr std::int64_t kT0 = 5 * kSecond;

// The index must lie in 0..255: unlike kernel::PaletteColor, nothing clamps it here.
Color PaletteOf(const kernel::Surface& s, int index) {
  return s.palette.Palette[static_cast<std::size_t>(index)];
}

Color PixelAt(const kernel::Surface& s, int x, int y) { return s.canvas.GetPixel(x, y); }

// Centre of all pixels of one colour inside [x0, x1) x [y0, y1); count gives how many.
void Centroid(const kernel::Surface& s, Color c, int x0, int y0, int x1, int y1, double& cx,
              double& cy, int& count) {
  // Averages the coordinates of the matching pixels, so anything else of the same colour in the
  // rectangle pulls the centre away. With no match both coordinates are -1 and count is 0; callers
  // check count as well.
  double sx = 0, sy = 0;
  count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (PixelAt(s, x, y) == c) {
        sx += x;
        sy += y;
        ++count;
      }
  cx = count ? sx / count : -1;
  cy = count ? sy / count : -1;
}

int CountColor(const std::vector<Color>& screen, int width, Color c, int x0, int y0, int x1,
               int y1) {
  // Works on a saved screen stored row by row: width must be the full row length of that screen,
  // and the rectangle must lie inside it, as nothing is clipped.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (screen[static_cast<std::size_t>(y) * width + x] == c) ++n;
  return n;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order; sorting lets callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The view's viewport and world window, as literals, and the Sun's disc where they put it.
void ExpectView(const kernel::Surface& s, bool coRotating) {
  // The literals below hold for a 1280 x 1024 window only. A failed ASSERT leaves just this
  // helper, and the calling test goes on.
  ASSERT_EQ(s.MaxX(), 1279);
  ASSERT_EQ(s.MaxY(), 1023);
  struct View {
    int left, right, top, bottom;
    double xMin, xMax, yMin, yMax;
  };
  // Both axes have nearly the same scale, so circles stay round: co-rotating 1279 / 6.82 = 187.5
  // and 413 / 2.2 = 187.7 pixels per unit.
  const View v = coRotating ? View{0, 1279, 50, 463, -1.1, 5.72, -1.1, 1.1}
                            : View{0, 1023, 0, 1023, -5.72, 5.72, -5.72, 5.72};
  const kernel::WorldState& w = s.world;
  EXPECT_EQ(w.ViewLeft, v.left);
  EXPECT_EQ(w.ViewRight, v.right);
  EXPECT_EQ(w.ViewTop, v.top);
  EXPECT_EQ(w.ViewBottom, v.bottom);
  EXPECT_DOUBLE_EQ(w.WorldXMin, v.xMin);
  EXPECT_DOUBLE_EQ(w.WorldXMax, v.xMax);
  EXPECT_DOUBLE_EQ(w.WorldYMin, v.yMin);
  EXPECT_DOUBLE_EQ(w.WorldYMax, v.yMax);
  // The Sun is at world (0, 0). Co-rotating, that is x = 1.1 / 6.82 * 1279 = 206.3 and y = 50 +
  // 413 / 2 = 256.5; in the inertial view both are 511.5. Screen y grows downwards, hence the
  // distance is taken from yMax.
  const double sunX = v.left + (0 - v.xMin) / (v.xMax - v.xMin) * (v.right - v.left);
  const double sunY = v.top + (v.yMax - 0) / (v.yMax - v.yMin) * (v.bottom - v.top);
  double cx, cy;
  int n;
  // The lowest 150 rows are left out, because the telescope rows are drawn there.
  Centroid(s, PaletteOf(s, s.palette.Yellow), 0, 0, s.MaxX() + 1, s.MaxY() - 150, cx, cy, n);
  EXPECT_GT(n, 1000) << "Sun disc";
  EXPECT_NEAR(cx, sunX, 1.0);
  EXPECT_NEAR(cy, sunY, 1.0);
}

// What the observer's telescope shows of Io at time t, computed here from the orbits alone:
// Jupiter and Io seen delay days late, the Earth where it is now.
struct TelescopeView {
  // distance is from Earth to Jupiter in astronomical units and discScale is half the radius of
  // Jupiter's disc in pixels. occultAngle is Io's angle from the line of sight beyond Jupiter, in
  // -pi..pi: near 0 Io is behind the planet, near pi in front of it.
  double distance = 0;
  int discScale = 0;
  bool visible = false;
  double occultAngle = 0;
};
TelescopeView SeenAt(double t, double delay) {
  const double wEarth = 2 * M_PI / 365.25, wJupiter = 2 * M_PI / 4342.8225, wIo = 2 * M_PI / 1.77;
  // Io circles at 5.91 Jupiter radii, so it is covered within asin(1 / 5.91) = 0.170 rad, about
  // 9.7 degrees, on either side of an axis. The same angle serves for the planet's disc and for
  // its shadow, which is treated as a cylinder.
  const double halfAngle = std::asin(1 / 5.91);
  const double tj = t - delay;
  // Only Jupiter and Io are taken at the earlier time. Delaying the Earth too would merely show
  // the true row of an earlier day.
  const double earth = wEarth * t, jupiter = wJupiter * tj, io = wIo * tj;
  const double dx = 5.2 * std::cos(jupiter) - std::cos(earth);
  const double dy = 5.2 * std::sin(jupiter) - std::sin(earth);
  TelescopeView v;
  v.distance = std::hypot(dx, dy);
  // At t = 0 the Earth is at opposition, 4.2 away, and 41.6 / 4.2 = 9.9 gives scale 10. At the far
  // side, 6.2 away, it is 7.
  v.discScale = static_cast<int>(std::nearbyint(41.6 / v.distance));
  v.occultAngle = std::remainder(io - std::atan2(dy, dx), 2 * M_PI);
  // The shadow points away from the Sun at the origin, so it follows Jupiter's own angle, whereas
  // the occultation above follows the direction from the Earth. remainder brings the difference
  // into -pi..pi, so whole turns of Io drop out.
  const bool eclipsed = std::fabs(std::remainder(io - jupiter, 2 * M_PI)) < halfAngle;
  v.visible = std::fabs(v.occultAngle) > halfAngle && !eclipsed;
  return v;
}

// The line " cSim = c/..." at the bottom left, as pixels.
std::vector<Color> SpeedLinePixels(const kernel::Surface& s) {
  std::vector<Color> out;
  // Takes the bottom two line heights of the left 300 columns. Comparing two runs this way needs
  // equal window sizes and the same text position.
  const int lh = s.LineHeight;
  for (int y = s.MaxY() - 2 * lh; y <= s.MaxY(); ++y)
    for (int x = 0; x < 300; ++x) out.push_back(PixelAt(s, x, y));
  return out;
}

TEST(FirstStart, DefaultsGiveTheCoRotatingViewWithBothRowsAndBodiesWhereTheModelPutsThem) {
  Program p;
  // An answer without text accepts the dialog's default: here factor 1, not telescope only, and
  // not the inertial view.
  p.Answer();
  p.Answer();
  p.Answer();
  ASSERT_EQ(p.RunLogged(), 0);

  EXPECT_EQ(p.Prompts(), (std::vector<std::string>{kFactorPrompt, kTelescopePrompt,
                                                   kInertialPrompt}));
  EXPECT_TRUE(p.kernel.Started);
  EXPECT_TRUE(p.sim.model.CoRotating);
  EXPECT_FALSE(p.sim.model.TelescopeOnly);
  EXPECT_TRUE(p.sim.model.ShowTrue);
  EXPECT_TRUE(p.sim.model.ShowPerceived);
  EXPECT_EQ(p.sim.setup.FactorText, "1");
  // At factor 1 light travels 172.8 astronomical units per day; a factor divides this speed.
  EXPECT_DOUBLE_EQ(p.sim.model.LightSpeed, 172.8);
  EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.1);
  EXPECT_EQ(p.kernel.StatusText, kKeyHelp);
  EXPECT_EQ(std::string(sim::kKeyHelp).size(), 27u);
  ASSERT_FALSE(p.Steps().empty());

  // The picture on screen belongs to the last step's time.
  const kernel::Surface& surface = p.kernel.surface;
  // A step draws the picture for SimTime and then moves SimTime on, so the picture is one step
  // behind. Direction makes this hold for a run going backwards too.
  const double t = p.sim.model.SimTime - p.sim.model.Direction * p.sim.model.TimeStep;
  const auto& m = p.sim.model;
  const double jupiter = m.OmegaJupiter * t;
  // The co-rotating view subtracts Jupiter's angle from every body, which keeps Jupiter at (5.2,
  // 0) and its shadow along +x.
  const double earth = m.OmegaEarth * t - jupiter;
  const double io = m.Moons[sim::kIo].Omega * t - jupiter;
  const int ex = kernel::WorldToScreenX(surface, std::cos(earth));
  const int ey = kernel::WorldToScreenY(surface, std::sin(earth));
  const int jx = kernel::WorldToScreenX(surface, 5.2);
  const int jy = kernel::WorldToScreenY(surface, 0);
  const int sx = kernel::WorldToScreenX(surface, 0);
  const int sy = kernel::WorldToScreenY(surface, 0);
  const int maxX = surface.MaxX(), maxY = surface.MaxY();
  // Jupiter's brown and Io's colour appear again in the telescope rows, so searches in the scene
  // stop above them.
  const int sceneBottom = maxY - 150;  // above the telescope rows

  double cx, cy;
  int n;
  Centroid(surface, PaletteOf(surface, surface.palette.Blue), 0, 0, maxX + 1, sceneBottom, cx, cy,
           n);
  EXPECT_GT(n, 30) << "Earth disc";
  EXPECT_NEAR(cx, ex, 1.0);
  EXPECT_NEAR(cy, ey, 1.0);
  Centroid(surface, PaletteOf(surface, surface.palette.Yellow), 0, 0, maxX + 1, sceneBottom, cx,
           cy, n);
  EXPECT_GT(n, 1000) << "Sun disc";
  EXPECT_NEAR(cx, sx, 1.0);
  EXPECT_NEAR(cy, sy, 1.0);
  // The Sun is to the left: 6 pixels left of the centre lies on the lit part of the disc, 20
  // pixels right of it is past the planet and in its shadow.
  EXPECT_EQ(PixelAt(surface, jx - 6, jy), PaletteOf(surface, surface.palette.Brown)) << "Jupiter";
  EXPECT_EQ(PixelAt(surface, jx + 20, jy), PaletteOf(surface, p.sim.scene.ShadowColor))
      << "shadow along +x";
  // Io, lit, at its place about Jupiter.
  double s = std::remainder(io, 2 * M_PI);
  // Within this angle of the +x axis Io is in the shadow and the colour check below would not
  // apply. The guard makes a change in the run's length fail here with its reason.
  ASSERT_GT(std::fabs(s), m.Moons[sim::kIo].ShadowHalfAngle) << "pick a run where Io is lit";
  const double orbit = p.sim.scene.IoOrbitRadius;
  EXPECT_EQ(PixelAt(surface, kernel::WorldToScreenX(surface, std::cos(io) * orbit + 5.2),
                    kernel::WorldToScreenY(surface, std::sin(io) * orbit)),
            PaletteOf(surface, p.sim.scene.IoColor));
  // Both telescope rows: Jupiter's disc at the centre of each.
  EXPECT_EQ(PixelAt(surface, maxX / 2, maxY - 50), PaletteOf(surface, surface.palette.Brown));
  EXPECT_EQ(PixelAt(surface, maxX / 2, maxY - 114), PaletteOf(surface, surface.palette.Brown));
  EXPECT_TRUE(std::isfinite(p.sim.model.SimTime));
}

TEST(ParameterFile, AnswersTheFirstStartAndTheNextEscAsksWithItsRoundedFactor) {
  Program p;
  iotest::WriteFile(p.exeDir / "beispiel.par", kSampleParams);
  ASSERT_EQ(p.RunLogged({"beispiel.par"}), 0);
  EXPECT_TRUE(p.Prompts().empty()) << "the file answers everything";
  EXPECT_TRUE(p.firstDialogScreen.empty());
  // The file's 2.5 is kept twice: rounded to "3" as text for the display and the next default, and
  // exact in the speed, 172.8 / 2.5 = 69.12.
  EXPECT_EQ(p.sim.setup.FactorText, "3");
  EXPECT_DOUBLE_EQ(p.sim.model.LightSpeed, 172.8 / 2.5);
  EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.05);
  EXPECT_TRUE(p.sim.model.CoRotating);
  EXPECT_FALSE(p.sim.model.TelescopeOnly);
  // The file answers one start only; with the flag cleared, a restart goes to the questions.
  EXPECT_FALSE(p.sim.setup.ParamsFromFile);
  ASSERT_FALSE(p.Steps().empty());
  // The run begins at time 0, and 20 steps per day make a step of 1 / 20 = 0.05 days.
  EXPECT_DOUBLE_EQ(p.Steps().front()->simTimeAfter, 0.05);
  EXPECT_TRUE(p.backend.errors.empty());
  const std::vector<Color> fromFile = SpeedLinePixels(p.kernel.surface);

  // The same line as a run whose factor was typed as 3, unlike one typed as 2.5.
  auto typed = [](const std::string& factor) {
    Program q;
    q.Answer(factor);
    q.Answer();
    q.Answer();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns one.
    EXPECT_EQ(q.Run(), 0);
    return SpeedLinePixels(q.kernel.surface);
  };
  // The displayed line follows the rounded text, although the run itself uses the exact factor.
  EXPECT_EQ(fromFile, typed("3"));
  EXPECT_NE(fromFile, typed("2.5"));

  // Esc: the questions come, the factor's default is 3.
  Program r;
  iotest::WriteFile(r.exeDir / "beispiel.par", kSampleParams);
  r.Key(kernel::kVkEscape);
  r.Answer();
  r.Answer();
  r.Answer();
  ASSERT_EQ(r.RunLogged({"beispiel.par"}), 0);
  EXPECT_EQ(r.Prompts().front(), kFactorPrompt);
  EXPECT_EQ(r.sim.setup.FactorText, "3");
  EXPECT_DOUBLE_EQ(r.sim.model.LightSpeed, 172.8 / 3);
  // The restart goes back to the default step and does not keep the file's 0.05.
  EXPECT_DOUBLE_EQ(r.sim.model.TimeStep, 0.1);
  // Line 7's "j" (co-rotating) is the default answer to the inertial question: yes.
  EXPECT_FALSE(r.sim.model.CoRotating);
  ExpectView(r.kernel.surface, false);
}

TEST(ParameterFile, ShippedSampleRunsWithoutQuestions) {
  Program p;
  // IO_SOURCE_DIR comes from the build; the copy puts the sample where a relative name is looked
  // up, the program's folder.
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "data" / "beispiel.par", p.exeDir / "beispiel.par");
  ASSERT_EQ(p.RunLogged({"beispiel.par"}), 0);
  EXPECT_TRUE(p.Prompts().empty());
  EXPECT_TRUE(p.backend.errors.empty());
  EXPECT_EQ(p.sim.setup.FactorText, "1000");
  EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.05);
}

TEST(ParameterFile, UnusableFilesAreReportedThenTheQuestionsAreAsked) {
  struct Case {
    const char* name;
    std::string content;
    const char* message;  // part of the reported error
  };
  const std::vector<Case> cases = {
      {"zero steps per day", "a\nb\n2.5\nn\nj\nj\nj\n0\n", "Zeile 8"},
      {"decimal comma", "a\nb\n2,5\nn\nj\nj\nj\n20\n", "Zeile 3"},
      {"factor zero", "a\nb\n0\nn\nj\nj\nj\n20\n", "Zeile 3"},
      {"ends before its numbers", "a\nb\n2.5\nn\nj\n", "endet"},
      {"time step too long", "a\nb\n2.5\nn\nj\nj\nj\n1e-9\n", "Zeile 8"},
      {"binary bytes", std::string("\x01\xff\x00\x80\n\x00\x00\n\xfe\x02garbage\x00\n", 19),
       "Zeile 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    iotest::WriteFile(p.exeDir / "x.par", c.content);
    p.Answer();
    p.Answer();
    p.Answer();
    ASSERT_EQ(p.RunLogged({"x.par"}), 0);
    // Must stop the test when it fails, as errors[0] is read next.
    ASSERT_EQ(p.backend.errors.size(), 1u);
    EXPECT_NE(p.backend.errors[0].find(c.message), std::string::npos) << p.backend.errors[0];
    EXPECT_NE(p.backend.errors[0].find("x.par"), std::string::npos) << p.backend.errors[0];
    EXPECT_EQ(p.Prompts().front(), kFactorPrompt);
    EXPECT_TRUE(p.kernel.Started);
    EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.1);
    EXPECT_TRUE(std::isfinite(p.sim.model.LightSpeed));
    EXPECT_NE(p.sim.model.LightSpeed, 0);
  }
}

TEST(ParameterFile, AbsolutePathIsReadMissingFileIsNamedThenAsked) {
  {
    Program p;
    // Lies outside the program's folder, so it is found only if an absolute path is taken as it
    // stands.
    const fs::path elsewhere = p.workDir / "p.par";
    iotest::WriteFile(elsewhere, kSampleParams);
    ASSERT_EQ(p.RunLogged({elsewhere.string()}), 0);
    EXPECT_TRUE(p.backend.errors.empty());
    EXPECT_TRUE(p.Prompts().empty());
    EXPECT_EQ(p.sim.setup.FactorText, "3");
  }
  Program p;
  p.Answer();
  p.Answer();
  p.Answer();
  // The capture has to be closed by GetCapturedStderr before any ASSERT can leave the test, so the
  // status is kept and checked afterwards.
  testing::internal::CaptureStderr();
  const int status = p.RunLogged({"fehlt.par"});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(err, "Io: Parameterdatei nicht gefunden: fehlt.par\n");
  // Started from a menu, nobody sees stderr: the window says it too.
  EXPECT_EQ(p.backend.errors, std::vector<std::string>{"Parameterdatei nicht gefunden: fehlt.par"});
  ASSERT_FALSE(p.Prompts().empty());
  EXPECT_EQ(p.Prompts().front(), kFactorPrompt);
  EXPECT_EQ(p.sim.setup.FactorText, "1");
}

TEST(ParameterFile, AFolderOrADeviceIsNamedForWhatItIsThenAsked) {
  struct Case {
    std::string name;    // as given on the command line
    std::string folder;  // made in the program's folder, when not empty
    std::string error;   // the window's message
  };
  // A device has to be recognised before it is read: /dev/zero never ends, and /dev/null would
  // look like an empty file. The window's messages are in code page 1252, where \xE4 is the a with
  // two dots.
  const std::vector<Case> cases = {
      {"ordner.par", "ordner.par", "Parameterdatei ist ein Ordner: "},
      {"/tmp", "", "Parameterdatei ist ein Ordner: /tmp"},
      {"/dev/null", "", "Parameterdatei ist ein Ger\xE4t, keine Datei: /dev/null"},
      {"/dev/zero", "", "Parameterdatei ist ein Ger\xE4t, keine Datei: /dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    std::string expected = c.error;
    if (!c.folder.empty()) {
      fs::create_directory(p.exeDir / c.folder);
      // The message names the resolved path in the program's folder, not the relative name that
      // was given.
      expected += (p.exeDir / c.folder).string();
    }
    p.Answer();
    p.Answer();
    p.Answer();
    testing::internal::CaptureStderr();
    const int status = p.RunLogged({c.name});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(p.backend.errors, std::vector<std::string>{expected});
    // The same message goes to two places in two encodings: code page 1252 for the window, UTF-8
    // for stderr.
    EXPECT_EQ(err, "Io: " + kernel::Cp1252ToUtf8(expected) + "\n");
    ASSERT_FALSE(p.Prompts().empty());
    EXPECT_EQ(p.Prompts().front(), kFactorPrompt);
  }
}

TEST(ParameterFile, HugeLineIsSkippedLikeAnyOther) {
  Program p;
  // The first two lines are free text and are passed over, even when one is 10 MiB long; the
  // values are then read from the right lines.
  iotest::WriteFile(p.exeDir / "p.par",
                    std::string(10 * 1024 * 1024, 'x') + "\nb\n2.5\nn\nj\nj\nj\n20\n");
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  EXPECT_TRUE(p.backend.errors.empty());
  EXPECT_TRUE(p.Prompts().empty());
  EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.05);
}

TEST(Questions, UnusableFactorsAreAskedAgain) {
  // All of these would give no usable speed. 1e-320 is above zero and a valid number, but 172.8 /
  // 1e-320 is beyond the range of a double and would become infinite.
  for (const char* bad : {"0", "abc", "-0", "1e-320", ""}) {
    SCOPED_TRACE(bad);
    Program p;
    p.backend.PushKey(kernel::kVkBack, 0, kernel::WindowId::Dialog);  // clear the default
    p.Answer(bad);
    // Goes to the repeated factor question. If the bad value were accepted, this "2" would land on
    // the telescope question and shift the remaining answers.
    p.Answer("2");
    p.Answer();
    p.Answer();
    ASSERT_EQ(p.RunLogged(), 0);
    EXPECT_EQ(p.sim.setup.FactorText, "2");
    EXPECT_DOUBLE_EQ(p.sim.model.LightSpeed, 86.4);
    EXPECT_TRUE(p.sim.model.CoRotating) << "later answers went to their own questions";
    EXPECT_TRUE(p.kernel.Started);
  }
}

// A "j" to the telescope question replaces the inertial question with two about the rows, so four
// answers are needed instead of three.
TEST(Questions, TelescopeOnlyAsksThePositionsAndKeepsTheView) {
  Program p;
  p.Answer();
  p.Answer("j");
  p.Answer("j");
  p.Answer("n");
  ASSERT_EQ(p.RunLogged(), 0);
  EXPECT_EQ(p.Prompts(), (std::vector<std::string>{kFactorPrompt, kTelescopePrompt,
                                                   "wahre Stellung (j/n) ?",
                                                   "scheinbare Stellung (j/n) ?"}));
  EXPECT_TRUE(p.sim.model.TelescopeOnly);
  EXPECT_TRUE(p.sim.model.ShowTrue);
  EXPECT_FALSE(p.sim.model.ShowPerceived);
  EXPECT_FALSE(p.sim.model.CoRotating) << "unchanged from program start";

  // Only the true row: its disc and label, none of the perceived row, no scene.
  const kernel::Surface& surface = p.kernel.surface;
  const int maxX = surface.MaxX(), maxY = surface.MaxY();
  const std::vector<Color> screen = iotest::ScreenPixels();
  const Color brown = PaletteOf(surface, surface.palette.Brown);
  const Color white = PaletteOf(surface, surface.palette.White);
  EXPECT_EQ(PixelAt(surface, maxX / 2, maxY - 50), brown);
  // The disc's radius is twice the scale, 14 to 20 pixels, so even the smallest covers about 600
  // pixels and clears the limit of 400.
  EXPECT_GT(CountColor(screen, maxX + 1, brown, 0, maxY - 80, maxX + 1, maxY - 20), 400);
  EXPECT_GT(CountColor(screen, maxX + 1, white, maxX / 2, maxY - 60, maxX + 1, maxY - 40), 50)
      << "the true row's label";
  // The band reaches 31 pixels to either side of the perceived row's centre at maxY - 114, enough
  // for the largest disc and its label, and ends above the true row's band.
  EXPECT_EQ(CountColor(screen, maxX + 1, brown, 0, maxY - 145, maxX + 1, maxY - 83), 0);
  EXPECT_EQ(CountColor(screen, maxX + 1, white, 0, maxY - 145, maxX + 1, maxY - 83), 0);
  EXPECT_EQ(CountColor(screen, maxX + 1, PaletteOf(surface, surface.palette.Yellow), 0, 0,
                       maxX + 1, maxY + 1),
            0);
}

TEST(Questions, TheInertialAnswerChoosesTheView) {
  struct Case {
    const char* answer;
    bool coRotating;
  };
  // The question asks for the inertial view while the field means the opposite, so "j" expects
  // false. Capital letters count as well.
  for (const Case c : {Case{"j", false}, Case{"J", false}, Case{"n", true}, Case{"N", true}}) {
    SCOPED_TRACE(c.answer);
    Program p;
    p.Answer();
    p.Answer();
    p.Answer(c.answer);
    ASSERT_EQ(p.RunLogged(), 0);
    EXPECT_EQ(p.Prompts().back(), kInertialPrompt);
    EXPECT_EQ(p.sim.model.CoRotating, c.coRotating);
    ExpectView(p.kernel.surface, c.coRotating);
  }
}

// Factor 1000: the light from Jupiter is about a month late, so the two rows differ. Each
// picture of the run from day 32 to day 35.5 is checked against the orbits.
struct RowTally {
  // Counts the checked pictures by what they can prove. Where both rows should look alike, a row
  // drawn without its delay would pass; the other counters show that pictures with a real
  // difference occurred. StepAndCheckRows fills it, and the test has to clear it before a run.
  int pictures = 0, trueHiddenOnly = 0, perceivedHiddenOnly = 0, bothSeenApart = 0,
      scalesDiffer = 0;
} rowTally;

// Io's place in a row: its orbit there is 47 / 8 Jupiter radii wide (47 pixels against
// 41.6 / 5.2 AU).
double RowIoX(const kernel::Surface& s, const TelescopeView& v) {
  // Seen from the Earth a positive angle lies to the left, hence the minus. At scale 10 Io swings
  // 2 * 10 * 47 / 8 = 117.5 pixels to either side.
  return s.MaxX() / 2 - std::sin(v.occultAngle) * 2 * v.discScale * 47.0 / 8.0;
}

void ExpectRow(const kernel::Surface& s, const sim::SceneState& scene, const char* name, int y,
               const TelescopeView& expected) {
  SCOPED_TRACE(name);
  const int maxX = s.MaxX();
  double cx, cy;
  int n;
  // 125 pixels to either side take in Io's widest swing of 117.5. The nine rows around y make the
  // search a narrow strip.
  Centroid(s, PaletteOf(s, scene.IoColor), maxX / 2 - 125, y - 4, maxX / 2 + 125, y + 5, cx, cy,
           n);
  if (expected.visible) {
    EXPECT_GT(n, 5) << "Io is seen";
    EXPECT_NEAR(cx, RowIoX(s, expected), 2.0);
    EXPECT_NEAR(cy, y, 0.5);
  } else {
    EXPECT_EQ(n, 0) << "Io is eclipsed or behind Jupiter";
  }
  // The disc's top edge: its radius is twice the scale.
  int top = y;
  for (int yy = y - 30; yy <= y; ++yy)
    if (PixelAt(s, maxX / 2, yy) == PaletteOf(s, s.palette.Brown)) {
      top = yy;
      break;
    }
  EXPECT_EQ(y - top, 2 * expected.discScale);
}

void StepAndCheckRows(sim::Simulation& s, kernel::Kernel& k) {
  const double t = s.model.SimTime;  // the time of the picture the step draws
  sim::RunStep(s, k);
  // If the time stood still, no new step was drawn, for instance while a question was open. The
  // bounds keep the days on which the rows are known to differ.
  if (s.model.SimTime == t || t < 32.0 || t > 35.5) return;
  SCOPED_TRACE(t);
  const TelescopeView now = SeenAt(t, 0);
  // The delay is today's distance divided by the reduced speed, 0.1728 units per day: on day 34
  // about 4.37 / 0.1728 = 25.3 days. The distance is not corrected for Jupiter's motion during
  // that time.
  const TelescopeView seen = SeenAt(t, now.distance / (172.8 / 1000));
  const kernel::Surface& surface = k.surface;
  const int maxY = surface.MaxY();
  ExpectRow(surface, s.scene, "true", maxY - 50, now);
  ExpectRow(surface, s.scene, "perceived", maxY - 114, seen);
  RowTally& r = rowTally;
  ++r.pictures;
  if (!now.visible && seen.visible) ++r.trueHiddenOnly;
  if (now.visible && !seen.visible) ++r.perceivedHiddenOnly;
  // Apart means more than 20 pixels, well above the tolerance of 2 in ExpectRow, so such a picture
  // cannot pass with the rows exchanged.
  if (now.visible && seen.visible && std::fabs(RowIoX(surface, now) - RowIoX(surface, seen)) > 20)
    ++r.bothSeenApart;
  // On day 34, for example, the true distance gives 9.52 and scale 10, the perceived one 9.47 and
  // scale 9.
  if (now.discScale != seen.discScale) ++r.scalesDiffer;
}

TEST(TelescopeRows, TheTrueRowShowsIoNowThePerceivedRowWhereItWasWhenTheLightLeft) {
  Program p;
  p.Answer("1000");
  p.Answer();
  p.Answer();
  p.backend.quitDelayMicros = 14'000'000;  // past day 35 at 0.1 days per 32 ms
  rowTally = {};
  int status = 0;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState(p.sim, {});
    // The run is started by hand so that the step callback can be replaced: each picture has to be
    // checked before the next step paints over it. The state is reset first, and the working
    // directory is restored when the block ends.
    status = kernel::RunApplication(
        p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
        [&p] { StepAndCheckRows(p.sim, p.kernel); });
  }
  EXPECT_EQ(status, 0);
  EXPECT_GT(rowTally.pictures, 30);
  // The pictures include the cases that tell the rows apart.
  EXPECT_GT(rowTally.trueHiddenOnly, 0);
  EXPECT_GT(rowTally.perceivedHiddenOnly, 0);
  EXPECT_GT(rowTally.bothSeenApart, 10);
  EXPECT_GT(rowTally.scalesDiffer, 10);
}

// The number after "vRel/cSim =": the change of the Earth-Jupiter distance over the last
// step, per day, as a fraction of the reduced speed of light.
TEST(TelescopeRows, TheShownVelocityRatioIsTheDistanceChangeOfTheLastStep) {
  Program p;
  p.Answer("1000");
  p.Answer();
  p.Answer();
  p.backend.quitDelayMicros = 10'000'000;  // a month of steps: the Earth moves off opposition
  ASSERT_EQ(p.RunLogged(), 0);
  // The ratio compares two steps, so a run with one step has none to show.
  ASSERT_GE(p.Steps().size(), 2u);
  const double dt = p.sim.model.TimeStep;
  // The last picture's time, as SimTime has already moved on; the run goes forwards, so one step
  // is subtracted.
  const double t = p.sim.model.SimTime - dt;
  // At opposition the distance hardly changes and the ratio is near 0. Around day 30 it grows by
  // about 0.0086 per day, which gives 0.0086 / 0.1728 = 0.05.
  const double ratio = (SeenAt(t, 0).distance - SeenAt(t - dt, 0).distance) / dt / (172.8 / 1000);
  ASSERT_GT(std::fabs(ratio), 0.01) << "a ratio whose digits say something";
  char number[32];
  std::snprintf(number, sizeof number, "%.4f", ratio);
  // A space stands in for the missing minus sign, so the digits keep their column.
  const std::string expected = std::string(" vRel/cSim =") + (ratio < 0 ? "" : " ") + number;

  // The line as shown, then the expected text drawn by the kernel in its place.
  kernel::Surface& surface = p.kernel.surface;
  const int lh = surface.LineHeight;
  const int y = surface.MaxY() - 3 * lh;
  auto band = [&] {
    std::vector<Color> out;
    for (int yy = y - lh; yy <= y + lh; ++yy)
      for (int x = 0; x < 400; ++x) out.push_back(PixelAt(surface, x, yy));
    return out;
  };
  // Has to be taken before the redraw below, which paints over the same pixels.
  const std::vector<Color> shown = band();
  // Makes sure that there is red text in the band; two empty bands would be equal as well.
  EXPECT_GT(std::count(shown.begin(), shown.end(), PaletteOf(surface, surface.palette.LightRed)),
            50);
  kernel::SetFillColor(surface, 255, surface.palette.Black, surface.palette.Black);
  // Clears exactly the band's rows, 2 * lh + 1, and its 400 columns, so no pixel of the old text
  // can survive into the second reading.
  kernel::FillBar(surface, 0, y - lh, 400, 2 * lh + 1);
  kernel::TextAt(surface, 0, y, expected, surface.palette.LightRed);
  EXPECT_EQ(shown, band()) << expected;
}

TEST(InfoFile, ShownFromTheWorkingFolderOnlyAndABrokenOneDoesNotStopTheStart) {
  struct Case {
    const char* name;
    bool inWorkDir, inExeDir, asDirectory;
    bool shown;
  };
  // A file in the program's own folder is not shown, and a folder with the file's name counts as
  // no text. In every case the three questions must still come.
  for (const Case c : {Case{"working folder", true, false, false, true},
                       Case{"program folder only", false, true, false, false},
                       Case{"a folder named Io.inf", true, false, true, false}}) {
    SCOPED_TRACE(c.name);
    Program p;
    const std::string text = "erste Zeile\nZweite Zeile: Größe\nDritte Zeile\n";
    if (c.asDirectory) fs::create_directory(p.workDir / "Io.inf");
    else if (c.inWorkDir) iotest::WriteFile(p.workDir / "Io.inf", text);
    if (c.inExeDir) iotest::WriteFile(p.exeDir / "Io.inf", text);
    p.Answer();
    p.Answer();
    p.Answer();
    ASSERT_EQ(p.RunLogged(), 0);
    ASSERT_FALSE(p.firstDialogScreen.empty());
    const kernel::Surface& surface = p.kernel.surface;
    // The text stands in the top left corner behind the first question, so white pixels there tell
    // whether it was shown.
    const int white = CountColor(p.firstDialogScreen, surface.MaxX() + 1,
                                 PaletteOf(surface, surface.palette.White), 0, 0, 400, 80);
    if (c.shown) EXPECT_GT(white, 20);
    else EXPECT_EQ(white, 0);
    EXPECT_TRUE(p.kernel.Started);
    EXPECT_EQ(p.Prompts().size(), 3u);
    EXPECT_EQ(surface.palette.Black, 0) << "Black is put back";
  }
}

TEST(InfoFile, AnInstalledProgramShowsItsOwnWhenTheWorkingFolderHasNone) {
  // The literal is split before the e because a hex escape takes every hex digit that follows:
  // \x9Fe would be one escape.
  const std::string text = "erste Zeile\nZweite Zeile: Gr\xC3\xB6\xC3\x9F" "e\n";
  // Each run's first dialog screen, the program in <prefix>/bin/ beside <prefix>/share/io/.
  const auto screen = [&](bool inWorkDir, bool installed, const std::string& workText) {
    Program p;
    const fs::path bin = p.exeDir / "bin", data = p.exeDir / "share" / "io";
    fs::create_directories(bin);
    fs::create_directories(data);
    // The program locates its data from its own path, so the path has to name the bin folder
    // created above.
    p.backend.exePath = (bin / "Io").string();
    if (installed) iotest::WriteFile(data / "Io.inf", text);
    if (inWorkDir) iotest::WriteFile(p.workDir / "Io.inf", workText);
    p.Answer();
    p.Answer();
    p.Answer();
    EXPECT_EQ(p.RunLogged(), 0);
    return p.firstDialogScreen;
  };
  // The same text from the working folder serves as the reference for the installed one.
  const auto fromWorkDir = screen(true, false, text);
  const auto installed = screen(false, true, text);
  ASSERT_FALSE(installed.empty());
  EXPECT_TRUE(installed == fromWorkDir) << "the installed text, shown as the working folder's";
  // Without this check, the equality above would also hold if neither run showed any text.
  EXPECT_FALSE(screen(false, false, text) == installed) << "no text at all looks different";
  EXPECT_TRUE(screen(true, true, "anderer Text\n") == screen(true, false, "anderer Text\n"))
      << "the working folder's text comes first";
}

TEST(RunKeys, RightArrowHalvesTheDelayDownToOne) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  for (int i = 0; i < 6; ++i) p.Key(kernel::kVkRight);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  std::vector<int> delays;
  for (const auto* r : p.Steps())
    if (!r->keysBefore.empty() && r->keysBefore.front() == 14) delays.push_back(r->frameDelay);
  // The delay starts at 32 ms. Halving 1 as an integer would give 0, so the sixth key leaves it at
  // 1.
  EXPECT_EQ(delays, (std::vector<int>{16, 8, 4, 2, 1, 1}));
}

TEST(RunKeys, TickWithoutKeyWaitsTheFrameDelayAndSteps) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  p.Key(kernel::kVkLeft);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  int checked = 0;
  for (const auto* r : p.Steps()) {
    // A tick that takes a key may step without the usual wait, and one before the start has no run
    // to step; neither says anything about the normal rhythm.
    if (!r->keysBefore.empty() || !r->startedBefore) continue;
    // Virtual time is in microseconds and the delay in milliseconds.
    EXPECT_GE(r->microsAfter - r->microsBefore, r->frameDelay * 1000LL);
    EXPECT_DOUBLE_EQ(r->simTimeAfter - r->simTimeBefore, 0.05);
    ++checked;
  }
  EXPECT_GE(checked, 2);
  // One Left key doubles the starting delay of 32.
  EXPECT_EQ(p.sim.run.FrameDelay, 64);
}

TEST(RunKeys, SingleStepMakesOneStepPerKeyAndActsOnIt) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  // The keys are a second apart, room for about 30 steps at 32 ms. That just one step belongs to
  // each key shows that nothing runs in between.
  p.backend.PushText("e", kernel::WindowId::Main, kT0);
  p.backend.PushText("-", kernel::WindowId::Main, kT0 + kSecond);
  p.backend.PushText("+", kernel::WindowId::Main, kT0 + 2 * kSecond);
  p.backend.PushText("e", kernel::WindowId::Main, kT0 + 3 * kSecond);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  std::vector<std::string> keysOfSteps;
  std::vector<int> directions;
  for (const auto* r : p.Steps()) {
    // The window closes 10 ms after the last key. The second "e" makes its step and switches
    // continuous running back on, and the next step comes only after the frame delay.
    if (r->microsBefore < kT0 || r->microsBefore > kT0 + 3 * kSecond + 10'000) continue;
    keysOfSteps.push_back(r->keysBefore);
    directions.push_back(r->direction);
  }
  EXPECT_EQ(keysOfSteps, (std::vector<std::string>{"e", "-", "+", "e"}));
  // "-" and "+" set the direction before their own step is made, so the step taken with "-"
  // already goes backwards.
  EXPECT_EQ(directions, (std::vector<int>{1, -1, 1, 1}));
  EXPECT_FALSE(p.sim.run.SingleStep);
  // Continuous running again after the second "e".
  EXPECT_GT(p.Steps().back()->microsBefore, kT0 + 3 * kSecond + 10'000);
}

TEST(RunKeys, PausedEscOnlyResumesASecondEscRestarts) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  p.backend.PushText("p", kernel::WindowId::Main, kT0);
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, kT0 + kSecond);
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, kT0 + 2 * kSecond);
  // The answers wait until a tenth of a second after the second Esc, when the questions they
  // belong to are open.
  p.answerAt = kT0 + 2 * kSecond + 100'000;
  p.Answer("4");
  p.Answer();
  p.Answer();
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  int stepsPaused = 0, stepsResumed = 0;
  bool pauseTickStepped = false;
  for (const auto* r : p.Steps()) {
    if (r->keysBefore == "p") pauseTickStepped = r->paused;
    // The extra 1000 microseconds leave out the tick that takes "p" at kT0, which still makes its
    // step.
    if (r->microsBefore > kT0 + 1000 && r->microsBefore < kT0 + kSecond) ++stepsPaused;
    if (r->microsBefore >= kT0 + kSecond && r->microsBefore < kT0 + 2 * kSecond) ++stepsResumed;
  }
  EXPECT_TRUE(pauseTickStepped) << "the tick that takes p still steps";
  EXPECT_EQ(stepsPaused, 0);
  EXPECT_GT(stepsResumed, 10) << "the first Esc only resumed";
  for (const auto& r : p.log) {
    // Up to the second Esc no question may appear: the file answered the start, and the first Esc
    // only ended the pause.
    if (r.microsBefore < kT0 + 2 * kSecond) {
      EXPECT_TRUE(r.prompt.empty());
    }
  }
  EXPECT_EQ(p.Prompts().front(), kFactorPrompt) << "the second Esc restarts";
  EXPECT_EQ(p.sim.setup.FactorText, "4");
  EXPECT_DOUBLE_EQ(p.sim.model.LightSpeed, 43.2);
  EXPECT_FALSE(p.sim.run.Aborted);
  EXPECT_EQ(p.kernel.StatusText, kKeyHelp);
}

TEST(RunKeys, BoundsKeepTimeStepAndDelayFinite) {
  Program p;
  p.Answer();
  p.Answer();
  p.Answer();
  std::int64_t at = kT0;
  // 40 ms between keys is more than the frame delay of 32 ms, so each key gets a tick of its own.
  // 2000 keys are far more than the bounds let through.
  for (int i = 0; i < 2000; ++i, at += 40'000)
    p.backend.PushKey(kernel::kVkUp, 0, kernel::WindowId::Main, at);
  for (int i = 0; i < 2000; ++i, at += 40'000)
    p.backend.PushKey(kernel::kVkDown, 0, kernel::WindowId::Main, at);
  // Each doubled delay is waited in full before the next key is taken.
  for (int i = 0; i < 20; ++i, at += 70 * kSecond)
    p.backend.PushKey(kernel::kVkLeft, 0, kernel::WindowId::Main, at);
  ASSERT_EQ(p.RunLogged(), 0);
  double smallest = 1;
  for (const auto& r : p.log) {
    // Checked at every tick and not just at the end, since a value could leave its range and come
    // back.
    ASSERT_TRUE(sim::TimeStepInBounds(r.timeStep));
    ASSERT_TRUE(std::isfinite(r.simTimeAfter));
    ASSERT_GE(r.frameDelay, 1);
    smallest = std::min(smallest, r.timeStep);
  }
  // Up halves the step 26 times and then has no effect; Down doubles it 49 times from there, to
  // 0.1 * 2^23 = 838860.8 days. Factors of two are exact in a double, so the way back adds no
  // rounding error.
  EXPECT_DOUBLE_EQ(smallest, 0.1 / (1 << 26));
  EXPECT_DOUBLE_EQ(p.sim.model.TimeStep, 0.1 * (1 << 23));
  EXPECT_EQ(p.sim.run.FrameDelay, sim::kMaxFrameDelay);
}

TEST(Snapshots, NumberedAcrossARestartAndEqualToTheScreen) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  // Single-step mode holds the picture still, so the "s" keys meet a screen that is not changing
  // by itself.
  p.backend.PushText("e", kernel::WindowId::Main, kT0);
  p.backend.PushText("s", kernel::WindowId::Main, kT0 + kSecond);
  p.backend.PushText("s", kernel::WindowId::Main, kT0 + 2 * kSecond);
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, kT0 + 3 * kSecond);
  p.answerAt = kT0 + 3 * kSecond + 100'000;
  p.Answer();
  p.Answer();
  p.Answer();
  p.backend.PushText("s", kernel::WindowId::Main, kT0 + 5 * kSecond);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  EXPECT_EQ(FilesIn(p.workDir.path()),
            (std::vector<std::string>{"Io01.gif", "Io02.gif", "Io03.gif"}));
  EXPECT_TRUE(p.backend.errors.empty());

  const iotest::StepRecord* shot = nullptr;
  // Keeps the last logged tick that counts one snapshot and has a stored screen. The pointer stays
  // valid because the log no longer grows once the run is over.
  for (const auto& r : p.log)
    if (r.snapshotCount == 1 && !r.screenBefore.empty()) shot = &r;
  ASSERT_NE(shot, nullptr);
  const iotest::DecodedGif gif = iotest::DecodeGif(p.workDir / "Io01.gif");
  ASSERT_TRUE(gif.ok) << gif.error;
  EXPECT_EQ(gif.width, p.kernel.surface.MaxX() + 1);
  EXPECT_EQ(gif.height, p.kernel.surface.MaxY() + 1);
  // Equal sizes have to be certain before the loop indexes both arrays.
  ASSERT_EQ(gif.pixels.size(), shot->screenBefore.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < gif.pixels.size(); ++i)
    if (gif.pixels[i] != shot->screenBefore[i]) ++differing;
  EXPECT_EQ(differing, 0u);
  // The third picture was taken after the restart with other answers; equal pixels would mean that
  // an old picture was saved again.
  EXPECT_NE(iotest::DecodeGif(p.workDir / "Io01.gif").pixels,
            iotest::DecodeGif(p.workDir / "Io03.gif").pixels);
}

// "s" saves the whole window whatever its size: nothing right of x 1280 or below y 1024 is lost.
TEST(Snapshots, CoverTheWholeWindowAtAnySize) {
  struct Case {
    int width, height;
  };
  // One window is larger in both directions by a little, one by much, and one is narrower but
  // taller, so width and height are tested apart.
  for (const Case c : {Case{1920, 1080}, Case{2000, 1500}, Case{1000, 1200}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Program p;
    p.backend.SetClientSize(c.width, c.height);
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    p.backend.PushText("e", kernel::WindowId::Main, kT0);
    p.backend.PushText("s", kernel::WindowId::Main, kT0 + kSecond);
    ASSERT_EQ(p.RunLogged({"p.par"}), 0);
    EXPECT_TRUE(p.backend.errors.empty());
    const iotest::StepRecord* shot = nullptr;
    for (const auto& r : p.log)
      if (r.snapshotCount == 1 && !r.screenBefore.empty()) shot = &r;
    ASSERT_NE(shot, nullptr);
    const iotest::DecodedGif gif = iotest::DecodeGif(p.workDir / "Io01.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, c.width);
    EXPECT_EQ(gif.height, c.height);
    ASSERT_EQ(gif.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
    ASSERT_EQ(shot->screenBefore.size(), gif.pixels.size());
    std::size_t differing = 0, litOutside = 0;
    for (std::size_t i = 0; i < gif.pixels.size(); ++i) {
      if (gif.pixels[i] != shot->screenBefore[i]) ++differing;
      // Turns the running index back into a column and a row: with width 1920, i = 3205 is x =
      // 1285, y = 1 and so lies outside.
      const bool outside = static_cast<int>(i % c.width) >= 1280 || static_cast<int>(i / c.width) >= 1024;
      if (outside && gif.pixels[i] != 0) ++litOutside;
    }
    EXPECT_EQ(differing, 0u);
    // The picture reaches into the part an older limit cut off (telescope rows, scene).
    if (c.width > 1280 || c.height > 1024) {
      EXPECT_GT(litOutside, 100u);
    }
  }
}

// A tablet turned from landscape to portrait mid-run: the picture is drawn whole at the new
// size at once (paused too), the same as a run at that size shows the step, and the run goes
// on at its time.
TEST(Resize, TheWholePictureIsDrawnAtTheNewSizeAndTheRunGoesOn) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    Program p;
    p.backend.SetClientSize(1024, 768);
    // One step per day moves the bodies visibly from step to step, so a picture drawn for the
    // wrong day would differ.
    iotest::WriteFile(p.exeDir / "p.par", "Drehen\nInertialsystem\n1000\nn\nj\nj\nn\n1\n");
    // While paused no step follows the turn, so the new picture can come only from the handling of
    // the resize.
    if (paused) p.backend.PushText("p", kernel::WindowId::Main, kT0);
    p.backend.PushResize(768, 1024, kT0 + kSecond);
    // Keeps the script going for another second after the turn; at 32 ms a step this is ample for
    // the five steps asked for below.
    p.backend.PushText("x", kernel::WindowId::Main, kT0 + 2 * kSecond);
    ASSERT_EQ(p.RunLogged({"p.par"}), 0);
    const kernel::Surface& shown = p.kernel.surface;
    ASSERT_EQ(shown.canvas.width, 768);
    ASSERT_EQ(shown.canvas.height, 1024);

    // The run's time never went back, and it stepped on after the turn unless paused.
    const std::vector<const iotest::StepRecord*> steps = p.Steps();
    ASSERT_GE(steps.size(), 3u);
    int after = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
      // Each step has to begin exactly where the one before ended, so a restart or a skipped day
      // at the resize would show.
      EXPECT_EQ(steps[i]->simTimeBefore, steps[i - 1]->simTimeAfter) << i;
      after += steps[i]->microsBefore > kT0 + kSecond;
    }
    if (!paused) {
      EXPECT_GE(after, 5);
    }

    // The step the picture shows, drawn as a first step on a fresh frame of the new size.
    kernel::Kernel k2;
    // Takes over the size, palette and line height, so that both pictures are drawn under the same
    // conditions.
    k2.surface = shown;
    sim::Simulation fresh;
    // Model, colours and factor text are what the reference picture takes from the run; everything
    // else in fresh stays as in a new simulation.
    fresh.model = p.sim.model;
    fresh.scene.Background = p.sim.scene.Background;
    fresh.scene.IoColor = p.sim.scene.IoColor;
    fresh.scene.ShadowColor = p.sim.scene.ShadowColor;
    fresh.setup.FactorText = p.sim.setup.FactorText;
    sim::BeginRun(fresh, k2);
    // ShownDay is the day of the picture on screen. SimTime in the copied model has already moved
    // on to the next step.
    fresh.model.SimTime = p.sim.run.ShownDay;
    sim::SimulationStep(fresh, k2);
    // The velocity ratio is written from a run's second step on: its line is left out.
    const int lh = shown.LineHeight, ratioY = shown.MaxY() - 3 * lh;
    int differing = 0;
    for (int y = 0; y < 1024; ++y) {
      if (y > ratioY - lh && y < ratioY + lh) continue;
      for (int x = 0; x < 768; ++x) differing += PixelAt(shown, x, y) != PixelAt(k2.surface, x, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(Snapshots, HundredthIsNamedWithThreeDigits) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  std::int64_t at = kT0;
  // 100 ms between the keys is more than one frame delay, so every "s" gets its own tick and its
  // own number.
  for (int i = 0; i < 101; ++i, at += 100'000) p.backend.PushText("s", kernel::WindowId::Main, at);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  const std::vector<std::string> files = FilesIn(p.workDir.path());
  EXPECT_EQ(files.size(), 101u);
  // The names around 9 to 10 and 99 to 100 show that two digits are a minimum width and not a
  // limit.
  for (const char* name : {"Io01.gif", "Io09.gif", "Io10.gif", "Io99.gif", "Io100.gif", "Io101.gif"})
    EXPECT_TRUE(fs::is_regular_file(p.workDir / name)) << name;
  EXPECT_TRUE(p.backend.errors.empty());
}

TEST(Snapshots, UnwritableSnapshotIsReportedWritesNothingAndTheRunGoesOn) {
  // The target name held by a folder.
  {
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    // A file cannot be put in place of a folder of the same name, so the first snapshot has to
    // fail and the second goes to Io02.gif.
    fs::create_directory(p.workDir / "Io01.gif");
    p.backend.PushText("s", kernel::WindowId::Main, kT0);
    p.backend.PushText("s", kernel::WindowId::Main, kT0 + kSecond);
    ASSERT_EQ(p.RunLogged({"p.par"}), 0);
    ASSERT_EQ(p.backend.errors.size(), 1u);
    EXPECT_NE(p.backend.errors[0].find("Io01.gif"), std::string::npos) << p.backend.errors[0];
    EXPECT_TRUE(fs::is_directory(p.workDir / "Io01.gif"));
    EXPECT_TRUE(fs::is_empty(p.workDir / "Io01.gif"));
    EXPECT_EQ(FilesIn(p.workDir.path()), (std::vector<std::string>{"Io01.gif", "Io02.gif"}))
        << "the failed number is used up, nothing else is left behind";
    int stepsAfter = 0;
    // Counts the steps between the two "s" keys. A second has room for about 30, so more than 10
    // shows that the error did not halt the run.
    for (const auto* r : p.Steps())
      if (r->microsBefore > kT0 && r->microsBefore < kT0 + kSecond) ++stepsAfter;
    EXPECT_GT(stepsAfter, 10);
  }
  // The working folder removed under the running program.
  {
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    p.backend.PushText("s", kernel::WindowId::Main, kT0);
    // The folder is entered first and removed afterwards, so the program runs in a working
    // directory that no longer exists. The parameter file is still found, as it is in the
    // program's folder.
    const fs::path gone = p.workDir / "weg";
    fs::create_directory(gone);
    {
      iotest::WorkingDir cwd(gone);
      fs::remove(gone);
      // Called directly because the current directory must stay the removed one; the block ends
      // before the checks and leaves it again.
      EXPECT_EQ(sim::RunProgram(p.sim, p.kernel, p.backend, {"p.par"}), 0);
    }
    ASSERT_EQ(p.backend.errors.size(), 1u);
    EXPECT_NE(p.backend.errors[0].find("Io01.gif"), std::string::npos) << p.backend.errors[0];
    EXPECT_TRUE(fs::is_empty(p.workDir.path()));
    // At 0.05 days a step this is more than 20 steps.
    EXPECT_GT(p.sim.model.SimTime, 0.05 * 20);
  }
}

TEST(Program, RunsTwiceInOneProcessFromAFreshState) {
  // A snapshot count or other state kept outside the Program object would show in the second
  // round, as a picture named Io02.gif or a count of 2.
  for (int round = 0; round < 2; ++round) {
    Program p;
    iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
    p.Char('s');
    ASSERT_EQ(p.Run({"p.par"}), 0);
    EXPECT_EQ(FilesIn(p.workDir.path()), (std::vector<std::string>{"Io01.gif"}));
    EXPECT_EQ(p.sim.run.SnapshotCount, 1);
  }
}

}  // namespace
