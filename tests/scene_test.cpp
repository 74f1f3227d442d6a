#include "simulation/presentation/scene.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/numbers.h"
#include "kernel/drawing/draw.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "simulation/run/simulation.h"

namespace sim {
namespace {

constexpr int kWidth = 1280, kHeight = 1024;

// The legend and the row labels as a user reads them.
const char* const kLegend[5] = {
    "\"<-\",\"->\": langsamer, schneller",
    "  \"^\",\"v\": mehr, weniger Io-Stellungen",
    "  \"+\",\"-\": Zeitablaufrichtung",
    "      \"e\": Einzelschritt an/aus",
    "    \"Esc\": Abbruch",
};
const char* const kTrueLabel = "        wahre Io-Stellung";
const char* const kPerceivedLabel = "wahrgenommene Io-Stellung";

// Number of pixels in which two canvases differ; reports the first one.
int Differences(const kernel::Canvas& a, const kernel::Canvas& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  int n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
        if (n == 0) ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
        ++n;
      }
    }
  }
  return n;
}

class SceneTest : public ::testing::Test {
 protected:
  kernel::Kernel kern;
  Simulation sim;
  ModelState& model = sim.model;
  SceneState& scene = sim.scene;
  RunState& run = sim.run;
  SetupState& setup = sim.setup;
  kernel::Surface& surface = kern.surface;
  kernel::PaletteState& paletteState = kern.surface.palette;

  kernel::Canvas& Screen() { return surface.canvas; }

  void SetUp() override {
    Screen().Resize(kWidth, kHeight, kernel::MakeColor(255, 255, 255));
    surface.ScreenWidth = kWidth;
    surface.ScreenHeight = kHeight;
    kernel::InitPalette(surface);
    kernel::SetTextFont(surface, "Courier", 10, 0);
    scene.Background = paletteState.Black;
    scene.IoColor = paletteState.White;
    scene.ShadowColor = paletteState.DarkGray;
    setup.FactorText = "1000";
    SetModelConstants(model);
    model.SimTime = 0;
    model.TimeStep = 0.1;
    model.LightSpeed = 172.8 / 1000;
  }

  // The palette index 0..15 whose colour a pixel shows, or -1 for any other colour.
  int IndexAt(const kernel::Canvas& c, int x, int y) const {
    const kernel::Color px = c.GetPixel(x, y);
    for (int i = 0; i < 16; ++i) {
      if (paletteState.Palette[static_cast<std::size_t>(i)] == px) return i;
    }
    return -1;
  }

  int CountIndex(const kernel::Canvas& c, int index, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += IndexAt(c, x, y) == index;
    return n;
  }

  kernel::Color Pal(int index) const { return paletteState.Palette[static_cast<std::size_t>(index)]; }
  int LineHeight() const { return surface.LineHeight; }
  int MaxX() const { return surface.MaxX(); }
  int MaxY() const { return surface.MaxY(); }

  // The text as the kernel renders it with its cell's top-left corner at (left, top),
  // on the background colour.
  void ExpectText(kernel::Canvas& c, int left, int top, std::string_view text, int color) {
    const kernel::Color bg = Pal(scene.Background);
    kernel::DrawTextRaw(c, kernel::DrawingFont(surface), left, top, text, Pal(color), &bg);
  }
  int CellHeight() const { return kernel::TextHeight(kernel::DrawingFont(surface)); }

  // A black screen with exactly the texts that the frame should carry.
  kernel::Canvas ExpectedFrame() {
    kernel::Canvas c;
    c.Resize(kWidth, kHeight, Pal(paletteState.Black));
    const int h = CellHeight();
    for (int k = 1; k <= 5; ++k)
      ExpectText(c, 0, k * LineHeight() - h, kLegend[k - 1], paletteState.LightGray);
    ExpectText(c, 0, MaxY() - LineHeight() - h, " cSim = c/" + setup.FactorText,
               paletteState.LightRed);
    const int labelX = MaxX() / 2 +
                       static_cast<int>(kernel::RoundHalfEven(16 * scene.IoOrbitRadius /
                                                              scene.JupiterRadius)) +
                       50;
    if (model.ShowTrue) ExpectText(c, labelX, MaxY() - 50 - h / 2, kTrueLabel, scene.IoColor);
    if (model.ShowPerceived)
      ExpectText(c, labelX, MaxY() - 114 - h / 2, kPerceivedLabel, scene.IoColor);
    return c;
  }

  // One scene update as SimulationStep makes it, with the eclipse memory it keeps.
  void Update() {
    UpdateScene(surface, scene, model);
    scene.PrevInShadowTrue = scene.InShadowTrue;
    model.FirstStep = false;
  }

  struct BodyPlaces {
    ScreenPoint earth, io, jupiter;
    bool eclipsed;
  };
  void Place(const BodyPlaces& p) {
    scene.EarthScreen = p.earth;
    scene.IoScreen = p.io;
    scene.InShadowTrue = p.eclipsed;
    if (!model.CoRotating) {
      scene.JupiterScreen = p.jupiter;
      // the shadow of a Jupiter at this place, pointing right
      scene.ShadowScreen[0] = {p.jupiter.x, p.jupiter.y + 8};
      scene.ShadowScreen[1] = {p.jupiter.x + 80, p.jupiter.y + 8};
      scene.ShadowScreen[2] = {p.jupiter.x + 80, p.jupiter.y - 8};
      scene.ShadowScreen[3] = {p.jupiter.x, p.jupiter.y - 8};
    }
  }
};

TEST_F(SceneTest, LegendAndLabelTextsHaveTheirExactLengthsAndAlignedColons) {
  const std::size_t lengths[5] = {31, 38, 29, 31, 18};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(kLegendLines[k].size(), lengths[k]) << "line " << k + 1;
    EXPECT_EQ(kLegendLines[k].find(':'), 9u) << "line " << k + 1;
  }
  EXPECT_EQ(kLegendLines[0], "\"<-\",\"->\": langsamer, schneller");
  EXPECT_EQ(kLegendLines[4], "    \"Esc\": Abbruch");
  EXPECT_EQ(kTrueRowLabel.size(), 25u);
  EXPECT_EQ(kPerceivedRowLabel.size(), 25u);
  EXPECT_EQ(kTrueRowLabel.substr(0, 9), "        w");
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(kLegendLines[k], kLegend[k]) << "line " << k + 1;
  EXPECT_EQ(kTrueRowLabel, kTrueLabel);
  EXPECT_EQ(kPerceivedRowLabel, kPerceivedLabel);
}

// Both views, each with every combination of the row flags: the frame is a black screen
// carrying exactly the legend, the speed line and the labels of the shown rows.
TEST_F(SceneTest, FrameIsBlackWithExactlyItsTexts) {
  struct Case {
    bool coRotating, showTrue, showPerceived;
  };
  const Case cases[] = {{false, true, true}, {false, true, false}, {false, false, true},
                        {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "coRotating " << c.coRotating << " true "
                                    << c.showTrue << " perceived " << c.showPerceived);
    model.CoRotating = c.coRotating;
    model.ShowTrue = c.showTrue;
    model.ShowPerceived = c.showPerceived;
    Screen().Resize(0, 0, 0);
    Screen().Resize(kWidth, kHeight, Pal(paletteState.Yellow));  // leftovers must go
    BeginRun(sim, kern);
    EXPECT_EQ(Differences(Screen(), ExpectedFrame()), 0);
    // The texts are really there, in their colours.
    for (int k = 1; k <= 5; ++k) {
      EXPECT_GT(CountIndex(Screen(), paletteState.LightGray, 0, (k - 1) * LineHeight(), 400,
                           k * LineHeight()),
                20)
          << "legend line " << k;
    }
    EXPECT_GT(CountIndex(Screen(), paletteState.LightRed, 0, MaxY() - 2 * LineHeight(), 200,
                         MaxY() - LineHeight()),
              20);
    const int labelWhite =
        CountIndex(Screen(), paletteState.White, MaxX() / 2, MaxY() - 130, kWidth, kHeight);
    EXPECT_EQ(labelWhite > 0, c.showTrue || c.showPerceived);
  }
}

TEST_F(SceneTest, FrameOfInertialViewIsAScreenHighSquareAroundTheSun) {
  model.FirstStep = false;
  model.Direction = -1;
  run.SingleStep = true;
  BeginRun(sim, kern);

  const auto& w = surface.world;
  EXPECT_EQ(w.ViewLeft, 0);
  EXPECT_EQ(w.ViewRight, MaxY());
  EXPECT_EQ(w.ViewTop, 0);
  EXPECT_EQ(w.ViewBottom, MaxY());
  EXPECT_DOUBLE_EQ(w.WorldXMin, -5.72);
  EXPECT_DOUBLE_EQ(w.WorldXMax, 5.72);
  EXPECT_DOUBLE_EQ(w.WorldYMin, -5.72);
  EXPECT_DOUBLE_EQ(w.WorldYMax, 5.72);

  // The Sun in the middle of the square.
  EXPECT_NEAR(scene.SunScreen.x, MaxY() / 2.0, 0.5);
  EXPECT_NEAR(scene.SunScreen.y, MaxY() / 2.0, 0.5);
  const double scale = MaxY() / 11.44;  // pixels per AU
  EXPECT_NEAR(scene.JupiterPixels, 5.2 * scale, 1.0);
  EXPECT_EQ(scene.JupiterPixels, kernel::WorldToScreenX(surface, 5.2) - scene.SunScreen.x);
  EXPECT_NEAR(scene.IoOrbitRadius * scale, 47.0, 0.51);  // the world length of 47 pixels
  EXPECT_DOUBLE_EQ(scene.JupiterRadius, 41.6 / scene.JupiterPixels);

  const double r = scene.JupiterRadius;
  const WorldPoint shadow[4] = {{5.2, -r}, {5.2 + 10 * r, -r}, {5.2 + 10 * r, r}, {5.2, r}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(scene.ShadowWorld[i].x, shadow[i].x) << i;
    EXPECT_DOUBLE_EQ(scene.ShadowWorld[i].y, shadow[i].y) << i;
  }
  EXPECT_TRUE(model.FirstStep);
  EXPECT_EQ(model.Direction, 1);
  EXPECT_FALSE(run.SingleStep);
}

TEST_F(SceneTest, FrameOfCoRotatingViewIsAStripWithJupiterResting) {
  model.CoRotating = true;
  BeginRun(sim, kern);

  const auto& w = surface.world;
  EXPECT_EQ(w.ViewLeft, 0);
  EXPECT_EQ(w.ViewRight, MaxX());
  EXPECT_EQ(w.ViewTop, 50);
  EXPECT_EQ(w.ViewBottom, 413 + 50);  // 1279 * 10 / 31 = 412.58
  EXPECT_DOUBLE_EQ(w.WorldXMin, -1.1);
  EXPECT_DOUBLE_EQ(w.WorldXMax, 5.72);
  EXPECT_DOUBLE_EQ(w.WorldYMin, -1.1);
  EXPECT_DOUBLE_EQ(w.WorldYMax, 1.1);

  const double scale = MaxX() / 6.82;
  EXPECT_NEAR(scene.SunScreen.x, 1.1 * scale, 0.5);
  EXPECT_NEAR(scene.SunScreen.y, 50 + 1.1 * scale, 1.0);
  EXPECT_NEAR(scene.IoOrbitRadius * scale, 47.0, 0.51);
  EXPECT_NEAR(scene.JupiterPixels, 5.2 * scale, 1.0);
  EXPECT_DOUBLE_EQ(scene.JupiterRadius, 41.6 / scene.JupiterPixels);

  EXPECT_EQ(scene.JupiterScreen.x, scene.SunScreen.x + scene.JupiterPixels);
  EXPECT_EQ(scene.JupiterScreen.y, scene.SunScreen.y);

  // The shadow: from Jupiter's centre about 80 pixels along +x, about 16 wide.
  const ScreenPoint* s = scene.ShadowScreen;
  EXPECT_EQ(s[0].x, scene.JupiterScreen.x);
  EXPECT_EQ(s[3].x, scene.JupiterScreen.x);
  EXPECT_NEAR(s[1].x - s[0].x, 80, 1);
  EXPECT_EQ(s[2].x, s[1].x);
  EXPECT_NEAR(s[0].y - s[3].y, 16, 1);
  EXPECT_EQ(s[1].y, s[0].y);
  EXPECT_EQ(s[2].y, s[3].y);
  EXPECT_GT(s[0].y, scene.JupiterScreen.y);  // world y down is screen y up
}

TEST_F(SceneTest, RowLabelsStandRightOfIosFarthestPlace) {
  for (bool coRotating : {false, true}) {
    model.CoRotating = coRotating;
    BeginRun(sim, kern);
    // Io's orbit is drawn 47 / 8 times as wide as Jupiter's disc: 16 * 47 / 8 = 94.
    EXPECT_NEAR(RowLabelX(surface, scene, scene.IoOrbitRadius), MaxX() / 2 + 94 + 50, 1)
        << coRotating;
  }
}

TEST_F(SceneTest, VelocityRatioTextHasNoBlankBeforeANegativeNumber) {
  struct Case {
    double ratio;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.01234, " vRel/cSim = 0.0123"},
      {-0.01234, " vRel/cSim =-0.0123"},
      {0.0, " vRel/cSim = 0.0000"},
      {9.99994, " vRel/cSim = 9.9999"},
      {-3.5, " vRel/cSim =-3.5000"},
      // nothing that is no number reaches the screen
      {std::nan(""), " vRel/cSim =    ---"},
      {inf, " vRel/cSim =    ---"},
      {-inf, " vRel/cSim =    ---"},
  };
  for (const Case& c : cases) EXPECT_EQ(VelocityRatioText(c.ratio), c.text) << c.ratio;
}

TEST_F(SceneTest, VelocityRatioIsCentredOnItsLineAndCoversThePreviousOne) {
  BeginRun(sim, kern);
  const int h = CellHeight();
  const int top = MaxY() - 3 * LineHeight() - h / 2;
  for (double ratio : {-0.0123, 0.5, std::nan("")}) {
    ShowVelocityRatio(surface, scene, ratio);
    kernel::Canvas expected = ExpectedFrame();
    ExpectText(expected, 0, top, VelocityRatioText(ratio), paletteState.LightRed);
    EXPECT_EQ(Differences(Screen(), expected), 0) << ratio;
  }
}

// The second update must erase exactly what the first one drew: the screen then equals
// a fresh frame on which only the second update was drawn.
TEST_F(SceneTest, SecondUpdateErasesExactlyWhatTheFirstDrew) {
  struct Case {
    const char* name;
    bool coRotating;
    BodyPlaces first, second;
  };
  const Case cases[] = {
      {"inertial, far apart", false,
       {{700, 300}, {600, 700}, {560, 700}, false},
       {{300, 500}, {850, 450}, {800, 450}, false}},
      {"inertial, overlapping the Sun", false,
       {{520, 515}, {540, 505}, {500, 505}, false},
       {{515, 520}, {560, 480}, {520, 480}, false}},
      {"inertial, Io eclipsed before", false,
       {{700, 300}, {600, 704}, {560, 700}, true},
       {{300, 500}, {850, 450}, {800, 450}, false}},
      {"inertial, Io eclipsed after", false,
       {{700, 300}, {600, 700}, {560, 700}, false},
       {{300, 500}, {850, 454}, {800, 450}, true}},
      {"co-rotating", true,
       {{230, 200}, {1120, 300}, {}, false},
       {{180, 280}, {1150, 250}, {}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = {};
    model.CoRotating = c.coRotating;
    scene.PrevInShadowTrue = false;
    BeginRun(sim, kern);
    kernel::Canvas freshSecond = Screen();
    Place(c.first);
    Update();
    Place(c.second);
    Update();
    kernel::Canvas afterTwo = Screen();

    Screen() = freshSecond;
    model.FirstStep = true;
    Update();
    EXPECT_EQ(Differences(afterTwo, Screen()), 0);
  }
}

TEST_F(SceneTest, FirstUpdateErasesNothing) {
  BeginRun(sim, kern);
  // Old places from an earlier run must not be painted over on the first step.
  scene.PrevEarthScreen = {100, 300};
  scene.PrevIoScreen = {200, 300};
  scene.PrevJupiterScreen = {300, 300};
  for (auto& p : scene.PrevShadowScreen) p = {400, 300};
  const kernel::Color marker = Pal(paletteState.Green);
  for (int x = 90; x < 410; ++x) Screen().SetPixel(x, 300, marker);
  Place({{700, 600}, {800, 500}, {760, 500}, false});
  Update();
  EXPECT_EQ(CountIndex(Screen(), paletteState.Green, 90, 300, 410, 301), 410 - 90);
}

TEST_F(SceneTest, BodiesHaveTheirColoursAndSizes) {
  BeginRun(sim, kern);
  Place({{300, 200}, {700, 800}, {660, 800}, false});
  Update();
  const ScreenPoint sun = scene.SunScreen;
  struct Probe {
    const char* what;
    int x, y, index;
  };
  const Probe probes[] = {
      {"Sun centre", sun.x, sun.y, paletteState.Yellow},
      {"Sun inside its radius", sun.x + 18, sun.y, paletteState.Yellow},
      {"outside the Sun", sun.x + 23, sun.y, paletteState.Black},
      {"Earth", 300 - 3, 200, paletteState.Blue},
      {"outside the Earth", 300 - 6, 200, paletteState.Black},
      {"Jupiter", 660, 800 - 6, paletteState.Brown},
      {"outside Jupiter", 660, 800 - 10, paletteState.Black},
      {"shadow beyond Jupiter", 660 + 40, 800 + 4, paletteState.DarkGray},
      {"Io", 700, 800 + 1, paletteState.White},
      {"outside Io", 700 + 4, 800 - 4, paletteState.DarkGray},
      {"line of sight", 500, 500, paletteState.White},
  };
  for (const Probe& p : probes) EXPECT_EQ(IndexAt(Screen(), p.x, p.y), p.index) << p.what;
}

TEST_F(SceneTest, EclipsedIoIsNotDrawnAndItsLineIsGray) {
  BeginRun(sim, kern);
  const int sceneBottom = MaxY() - 150;  // above the row labels, which are in Io's colour
  Place({{300, 200}, {700, 650}, {660, 600}, true});
  Update();
  EXPECT_EQ(CountIndex(Screen(), paletteState.White, 0, 0, kWidth, sceneBottom), 0);
  EXPECT_EQ(IndexAt(Screen(), 500, 425), paletteState.LightGray);  // on the line

  // Next step: the place of the eclipsed Io is not erased (nothing was drawn there).
  const kernel::Color marker = Pal(paletteState.Green);
  Screen().SetPixel(701, 650, marker);
  Place({{300, 150}, {900, 150}, {860, 300}, false});
  Update();
  EXPECT_EQ(IndexAt(Screen(), 701, 650), paletteState.Green);
  EXPECT_EQ(IndexAt(Screen(), 600, 150), paletteState.White);  // the lit line

  // Whereas a lit Io is erased where it was.
  Screen().SetPixel(901, 150, marker);
  Place({{300, 100}, {900, 900}, {860, 900}, false});
  Update();
  EXPECT_EQ(IndexAt(Screen(), 901, 150), paletteState.Black);
}

TEST_F(SceneTest, CoRotatingViewNeverErasesJupiterOrItsShadow) {
  model.CoRotating = true;
  BeginRun(sim, kern);
  const ScreenPoint jupiter = scene.JupiterScreen;
  // Bodies passing over Jupiter and its shadow each step.
  const BodyPlaces steps[] = {
      {{jupiter.x, jupiter.y}, {jupiter.x + 30, jupiter.y}, {}, false},
      {{jupiter.x + 40, jupiter.y + 2}, {jupiter.x + 6, jupiter.y - 3}, {}, false},
      {{200, 200}, {jupiter.x - 47, jupiter.y}, {}, false},
  };
  for (const BodyPlaces& p : steps) {
    Place(p);
    Update();
  }
  EXPECT_EQ(IndexAt(Screen(), jupiter.x, jupiter.y), paletteState.Brown);
  EXPECT_EQ(IndexAt(Screen(), jupiter.x + 40, jupiter.y + 2), paletteState.DarkGray);
  EXPECT_EQ(IndexAt(Screen(), jupiter.x + 30, jupiter.y), paletteState.DarkGray);
  EXPECT_EQ(scene.PrevJupiterScreen.x, jupiter.x);
}

// The telescope row: after a second call the row equals a fresh row drawn with the second
// call's state alone, whatever changed in between.
TEST_F(SceneTest, TelescopeRowErasesWhatNoLongerBelongs) {
  const double pi = std::numbers::pi;
  struct State {
    int scale;
    bool visible;
    double occult;
  };
  struct Case {
    const char* name;
    State first, second;
  };
  const Case cases[] = {
      {"disc shrinks from 10 to 9", {10, true, pi / 2}, {9, true, pi / 2}},
      {"disc grows from 9 to 10", {9, true, pi / 2}, {10, true, pi / 2}},
      {"Io moves", {8, true, pi / 2}, {8, true, -pi / 3}},
      {"Io disappears behind Jupiter", {8, true, 0.5}, {8, false, 0.1}},
      {"Io reappears", {8, false, 0.1}, {8, true, 2.5}},
      {"Io in front of the disc", {7, true, pi - 0.3}, {7, true, -pi + 0.2}},
  };
  for (int row : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", row " << row);
      BeginRun(sim, kern);
      const kernel::Canvas fresh = Screen();
      int ioX = 0;
      DrawTelescopeStrip(surface, scene, model, row, 0, c.first.scale, false, c.first.visible,
                         ioX, c.first.occult);
      model.FirstStep = false;
      DrawTelescopeStrip(surface, scene, model, row, c.first.scale, c.second.scale,
                         c.first.visible, c.second.visible, ioX, c.second.occult);
      const kernel::Canvas afterTwo = Screen();
      const int ioXAfterTwo = ioX;

      Screen() = fresh;
      model.FirstStep = true;
      ioX = 0;
      DrawTelescopeStrip(surface, scene, model, row, 0, c.second.scale, false,
                         c.second.visible, ioX, c.second.occult);
      EXPECT_EQ(Differences(afterTwo, Screen()), 0);
      EXPECT_EQ(ioXAfterTwo, ioX);
    }
  }
}

TEST_F(SceneTest, TelescopeRowPlacesJupiterAndIo) {
  BeginRun(sim, kern);
  const double pi = std::numbers::pi;
  const double orbit = scene.IoOrbitRadius / scene.JupiterRadius;  // about 47 / 8
  const int cx = MaxX() / 2;
  struct Case {
    int row, y, scale;  // y: the row's centre above the bottom
    bool visible;
    double occult;
  };
  const Case cases[] = {{0, 50, 10, true, pi / 2}, {1, 114, 7, true, -pi / 2},
                        {0, 50, 9, false, pi / 2}, {1, 114, 8, true, pi - 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " scale " << c.scale);
    BeginRun(sim, kern);
    const int y = MaxY() - c.y;
    int ioX = -1;
    DrawTelescopeStrip(surface, scene, model, c.row, 0, c.scale, false, c.visible, ioX,
                       c.occult);
    const int expectedX = cx - static_cast<int>(kernel::RoundHalfEven(
                                   std::sin(c.occult) * 2 * c.scale * orbit));
    EXPECT_EQ(ioX, expectedX);  // remembered even when Io is hidden
    // Io stands left of the disc for a positive angle.
    if (c.occult > 0 && c.occult < pi / 2 + 0.01) {
      EXPECT_LT(ioX, cx - 2 * c.scale);
    }
    EXPECT_EQ(IndexAt(Screen(), cx, y), paletteState.Brown);
    EXPECT_EQ(IndexAt(Screen(), cx + 2 * c.scale - 2, y), paletteState.Brown);
    EXPECT_EQ(IndexAt(Screen(), cx + 2 * c.scale + 2, y), paletteState.Black);
    EXPECT_EQ(IndexAt(Screen(), cx, y - 2 * c.scale + 2), paletteState.Brown);
    if (c.visible) {
      EXPECT_EQ(IndexAt(Screen(), expectedX, y), paletteState.White);
    } else {
      EXPECT_EQ(CountIndex(Screen(), paletteState.White, 0, y - 20, cx + 2 * c.scale + 4,
                           y + 21),
                0);
    }
  }
}

TEST_F(SceneTest, TelescopeRowOnTheFirstStepErasesNothing) {
  BeginRun(sim, kern);
  const int cx = MaxX() / 2, y = MaxY() - 50;
  const kernel::Color marker = Pal(paletteState.Green);
  Screen().SetPixel(cx + 19, y, marker);  // inside an old disc of radius 20
  Screen().SetPixel(100, y, marker);      // an old Io place
  int ioX = 100;
  DrawTelescopeStrip(surface, scene, model, 0, 10, 8, true, false, ioX, 0.0);
  EXPECT_EQ(IndexAt(Screen(), cx + 19, y), paletteState.Green);
  EXPECT_EQ(IndexAt(Screen(), 100, y), paletteState.Green);
}

// Whole steps through the model: the scene as a run shows it.
class SceneRunTest : public SceneTest {
 protected:
  void StartRun(bool coRotating, bool telescopeOnly = false) {
    model.CoRotating = coRotating;
    model.TelescopeOnly = telescopeOnly;
    model.ShowTrue = model.ShowPerceived = true;
    BeginRun(sim, kern);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) SimulationStep(sim, kern);
  }
  // The band of the velocity ratio line.
  int RatioPixels() {
    const int y = MaxY() - 3 * LineHeight();
    return CountIndex(Screen(), paletteState.LightRed, 0, y - LineHeight(), 300, y + LineHeight());
  }
};

TEST_F(SceneRunTest, RatioAppearsFromTheSecondStepOn) {
  StartRun(false);
  Steps(1);
  EXPECT_EQ(RatioPixels(), 0);
  Steps(1);
  EXPECT_GT(RatioPixels(), 20);
}

TEST_F(SceneRunTest, LongRunsDrawOnlyPaletteColours) {
  for (bool coRotating : {false, true}) {
    SCOPED_TRACE(coRotating ? "co-rotating" : "inertial");
    StartRun(coRotating);
    Steps(200);
    int stray = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) stray += IndexAt(Screen(), x, y) < 0;
    EXPECT_EQ(stray, 0);
    for (int index : {paletteState.Yellow, paletteState.Blue, paletteState.Brown,
                      paletteState.DarkGray, paletteState.LightRed}) {
      EXPECT_GT(CountIndex(Screen(), index, 0, 0, kWidth, kHeight), 0) << "colour " << index;
    }
  }
}

TEST_F(SceneRunTest, CoRotatingRunKeepsJupiterAndItsShadowInPlace) {
  StartRun(true);
  const ScreenPoint jupiter = scene.JupiterScreen;
  ScreenPoint shadow[4];
  for (int i = 0; i < 4; ++i) shadow[i] = scene.ShadowScreen[i];
  for (int step = 0; step < 60; ++step) {
    SimulationStep(sim, kern);
    ASSERT_EQ(scene.JupiterScreen.x, jupiter.x) << step;
    ASSERT_EQ(scene.JupiterScreen.y, jupiter.y) << step;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(scene.ShadowScreen[i].x, shadow[i].x);
      ASSERT_EQ(scene.ShadowScreen[i].y, shadow[i].y);
    }
  }
  EXPECT_EQ(IndexAt(Screen(), jupiter.x, jupiter.y - 6), paletteState.Brown);
  EXPECT_EQ(IndexAt(Screen(), jupiter.x + 60, jupiter.y - 4), paletteState.DarkGray);
}

TEST_F(SceneRunTest, TelescopeOnlyDrawsNoBody) {
  StartRun(false, true);
  Steps(30);
  for (int index : {paletteState.Yellow, paletteState.Blue, paletteState.DarkGray}) {
    EXPECT_EQ(CountIndex(Screen(), index, 0, 0, kWidth, kHeight), 0) << "colour " << index;
  }
  // Brown only in the two rows at the bottom.
  EXPECT_EQ(CountIndex(Screen(), paletteState.Brown, 0, 0, kWidth, MaxY() - 50 - 64 - 21), 0);
  EXPECT_GT(CountIndex(Screen(), paletteState.Brown, 0, MaxY() - 50 - 64 - 20, kWidth,
                       MaxY() - 50 - 64 + 21),
            0);
  EXPECT_GT(CountIndex(Screen(), paletteState.Brown, 0, MaxY() - 50 - 20, kWidth,
                       MaxY() - 50 + 21),
            0);
  EXPECT_GT(RatioPixels(), 20);
}

// Stepping a run and stepping it again after a fresh frame from the same time must agree:
// nothing that was drawn earlier may linger.
TEST_F(SceneRunTest, ErasingLeavesNoTrail) {
  for (bool coRotating : {false, true}) {
    SCOPED_TRACE(coRotating ? "co-rotating" : "inertial");
    StartRun(coRotating);
    Steps(80);
    const double resumeAt = model.SimTime;
    Steps(1);  // the step whose erasing is checked
    const kernel::Canvas afterRun = Screen();

    // The same step drawn alone on a fresh frame, as a first step; the ratio line and the
    // telescope rows' memory differ, so compare the scene above the rows only.
    model.SimTime = resumeAt;
    BeginRun(sim, kern);
    Steps(1);
    int diff = 0;
    const int top = 6 * LineHeight(), bottom = MaxY() - 150;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kWidth; ++x) diff += afterRun.GetPixel(x, y) != Screen().GetPixel(x, y);
    EXPECT_EQ(diff, 0);
  }
}

// A screen only a pixel or two large has no room for the scene; it must still give finite
// sizes and draw without fault.
TEST_F(SceneRunTest, TinyScreenGivesFiniteSizes) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}};
  for (const auto& size : sizes) {
    for (bool coRotating : {false, true}) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " co-rotating "
                                      << coRotating);
      Screen().Resize(size[0], size[1], 0);
      StartRun(coRotating);
      EXPECT_TRUE(std::isfinite(scene.IoOrbitRadius));
      EXPECT_TRUE(std::isfinite(scene.JupiterRadius));
      for (const WorldPoint& p : scene.ShadowWorld) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      }
      Steps(3);
      EXPECT_GE(RowLabelX(surface, scene, scene.IoOrbitRadius), MaxX() / 2 + 50);
    }
  }
}

// Ink pixels: those that are not the background's black.
int InkCount(const kernel::Canvas& c, kernel::Color black, kernel::Color ink) {
  int n = 0;
  for (kernel::Color px : c.pixels) n += px == ink && px != black;
  return n;
}

// The legend, the speed line, the row labels and the velocity ratio stay whole while the
// bodies move over and past them for a whole orbit of Jupiter at a large step.
TEST_F(SceneRunTest, FixedTextsStayWholeWhileBodiesPassOverThem) {
  Screen().Resize(1024, 768, 0);
  for (bool coRotating : {false, true}) {
    SCOPED_TRACE(coRotating ? "co-rotating" : "inertial");
    StartRun(coRotating);
    model.TimeStep = 2.5;
    const kernel::Canvas frame = Screen();
    const kernel::Color black = Pal(paletteState.Black);
    std::vector<std::size_t> ink;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
      if (frame.pixels[i] != black) ink.push_back(i);
    ASSERT_GT(ink.size(), 1000u);
    int eaten = 0, ratioDamaged = 0;
    for (int step = 0; step < 1800; ++step) {
      SimulationStep(sim, kern);
      for (std::size_t i : ink) eaten += Screen().pixels[i] != frame.pixels[i];
      if (step == 0) continue;
      // The ratio line as the kernel writes it, centred on its line.
      kernel::Canvas ratio;
      ratio.Resize(300, CellHeight(), black);
      ExpectText(ratio, 0, 0, VelocityRatioText(run.ShownRatio), paletteState.LightRed);
      const int top = MaxY() - 3 * LineHeight() - CellHeight() / 2;
      for (int y = 0; y < ratio.height; ++y)
        for (int x = 0; x < ratio.width; ++x)
          ratioDamaged += ratio.GetPixel(x, y) != black &&
                          Screen().GetPixel(x, top + y) != ratio.GetPixel(x, y);
    }
    EXPECT_EQ(eaten, 0);
    EXPECT_EQ(ratioDamaged, 0);
  }
}

// On small and portrait screens every text lies whole inside the picture, apart from the
// others, and outside everything the scene and the telescope rows ever draw; the rows stay
// apart from the scene and from each other; Jupiter's whole orbit is on the screen.
TEST_F(SceneRunTest, SmallScreensKeepTextsRowsAndSceneApart) {
  const int sizes[][2] = {{640, 360}, {480, 270}, {640, 300}, {390, 844}, {390, 700},
                          {844, 390}, {640, 480}};
  const kernel::Color black = Pal(paletteState.Black);
  // A text's ink rendered alone.
  const auto inkOf = [&](std::string_view text, int color) {
    kernel::Canvas c;
    c.Resize(1200, 40, black);
    ExpectText(c, 0, 0, text, color);
    return InkCount(c, black, Pal(color));
  };
  int legendInk = 0;
  for (const char* line : kLegend) legendInk += inkOf(line, paletteState.LightGray);
  const int fullLabels = inkOf(kTrueLabel, scene.IoColor) + inkOf(kPerceivedLabel, scene.IoColor);
  const int shortLabels = inkOf("        wahr", scene.IoColor) + inkOf("wahrgenommen", scene.IoColor);
  const double ratio = -0.0414;
  const int speedInk = inkOf(" cSim = c/" + setup.FactorText, paletteState.LightRed) +
                       inkOf(VelocityRatioText(ratio), paletteState.LightRed);

  for (const auto& size : sizes) {
    for (bool coRotating : {false, true}) {
      const int w = size[0], h = size[1];
      SCOPED_TRACE(testing::Message() << w << "x" << h << (coRotating ? " co-rotating" : " inertial"));
      Screen().Resize(w, h, 0);
      StartRun(coRotating);
      ShowVelocityRatio(surface, scene, ratio);
      const kernel::Canvas texts = Screen();

      // Whole and apart: every text's ink is all there.
      EXPECT_EQ(InkCount(texts, black, Pal(paletteState.LightGray)), legendInk);
      EXPECT_EQ(InkCount(texts, black, Pal(paletteState.LightRed)), speedInk);
      const int labels = InkCount(texts, black, Pal(scene.IoColor));
      EXPECT_TRUE(labels == fullLabels || labels == shortLabels) << labels;

      // The texts' cells: per colour, each band of rows with its ink, as wide as its ink.
      std::vector<kernel::Rect> cells;
      for (int color : {paletteState.LightGray, paletteState.LightRed, scene.IoColor}) {
        kernel::Rect band;
        for (int y = 0; y <= h; ++y) {
          kernel::Rect row;
          for (int x = 0; y < h && x < w; ++x)
            if (texts.GetPixel(x, y) == Pal(color)) row = kernel::Union(row, {x, y, 1, 1});
          if (!row.Empty()) {
            band = kernel::Union(band, row);
          } else if (!band.Empty()) {
            cells.push_back({band.x - 1, band.y - 1, band.w + 2, band.h + 2});
            band = {};
          }
        }
      }
      ASSERT_GE(cells.size(), 4u);

      // Everything the scene and each row draw over a whole orbit of Jupiter, never erased.
      kernel::Surface sceneOnly = surface, rows[2] = {surface, surface};
      for (kernel::Surface* t : {&sceneOnly, &rows[0], &rows[1]})
        t->canvas.FillRect(0, 0, w, h, black);
      int ioX[2] = {0, 0};
      int outside = 0;
      for (double t = 0; t < 4400; t += 1.3) {
        model.SimTime = t;
        model.FirstStep = true;
        const Evaluation real = ComputeBodies(model, false);
        ApplyEvaluation(model, real, false);
        PlaceBodies(sceneOnly, scene, model, real);
        UpdateScene(sceneOnly, scene, model);
        const ScreenPoint j = scene.JupiterScreen;
        outside += j.x < 0 || j.y < 0 || j.x >= w || j.y >= h;
        const Evaluation seen = ComputeBodies(model, true);
        DrawTelescopeStrip(rows[0], scene, model, 0, 0, real.DiscScale, false, true, ioX[0],
                           real.Moons[kIo].OccultAngle);
        DrawTelescopeStrip(rows[1], scene, model, 1, 0, seen.DiscScale, false, true, ioX[1],
                           seen.Moons[kIo].OccultAngle);
      }
      EXPECT_EQ(outside, 0) << "Jupiter off the screen";
      const auto drawnBox = [&](const kernel::Canvas& c) {
        kernel::Rect box;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (c.GetPixel(x, y) != black) box = kernel::Union(box, {x, y, 1, 1});
        return box;
      };
      const kernel::Rect sceneBox = drawnBox(sceneOnly.canvas);
      const kernel::Rect rowBox[2] = {drawnBox(rows[0].canvas), drawnBox(rows[1].canvas)};
      EXPECT_FALSE(kernel::Overlap(rowBox[0], rowBox[1]));
      for (const kernel::Rect& r : rowBox) EXPECT_FALSE(kernel::Overlap(r, sceneBox));
      for (const kernel::Rect& cell : cells) {
        EXPECT_FALSE(kernel::Overlap(cell, sceneBox)) << "text at " << cell.x << "," << cell.y;
        for (const kernel::Rect& r : rowBox)
          EXPECT_FALSE(kernel::Overlap(cell, r)) << "text at " << cell.x << "," << cell.y;
      }
    }
  }
}

}  // namespace
}  // namespace sim
