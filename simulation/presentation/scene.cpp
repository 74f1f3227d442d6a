#include "simulation/presentation/scene.h"

#include <climits>
#include <cmath>

#include "base/cp1252.h"
#include "base/numbers.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "base/translate.h"

namespace sim {

namespace {

using kernel::Surface;

// Nearest integer, halves to even. A value that is no finite number or lies beyond int
// (only on a degenerate screen) must not reach an int conversion.
int RoundToInt(double v) {
  if (std::isnan(v)) return 0;
  const double r = kernel::RoundHalfEven(v);
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

// A quotient that stays finite: a zero or non-finite divisor (a screen a pixel or two wide)
// gives the fallback.
double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

void Disc(Surface& s, ScreenPoint p, int radius, int color) {
  kernel::SetFillColor(s, 255, color, color);
  kernel::DrawEllipse(s, p.x, p.y, radius, radius);
}

void Quad(Surface& s, const ScreenPoint (&corners)[4], int color) {
  kernel::Point pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = {corners[i].x, corners[i].y};
  kernel::SetFillColor(s, 255, color, color);
  kernel::FillPolygon(s, 4, pts);
}

constexpr int kSunRadius = 20, kEarthRadius = 4, kJupiterRadius = 8, kIoRadius = 2;

void DrawSun(Surface& s, ScreenPoint p) { Disc(s, p, kSunRadius, s.palette.Yellow); }

void DrawEarth(Surface& s, SceneState& scene, ScreenPoint p) {
  Disc(s, p, kEarthRadius, s.palette.Blue);
  scene.PrevEarthScreen = p;
}

void EraseEarth(Surface& s, const SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  Disc(s, scene.PrevEarthScreen, kEarthRadius, scene.Background);
}

void DrawJupiter(Surface& s, SceneState& scene, ScreenPoint p) {
  Disc(s, p, kJupiterRadius, s.palette.Brown);
  scene.PrevJupiterScreen = p;
}

void EraseJupiter(Surface& s, const SceneState& scene, const ModelState& m) {
  // In the real sky Jupiter's distance from the Sun changes in the co-rotating view too.
  if (m.FirstStep || (m.CoRotating && !m.Sky)) return;
  Disc(s, scene.PrevJupiterScreen, kJupiterRadius, scene.Background);
}

void DrawIo(Surface& s, SceneState& scene, ScreenPoint p) {
  if (!scene.InShadowTrue) Disc(s, p, kIoRadius, scene.IoColor);
  scene.PrevIoScreen = p;
}

void EraseIo(Surface& s, const SceneState& scene, const ModelState& m) {
  if (m.FirstStep || scene.PrevInShadowTrue) return;
  Disc(s, scene.PrevIoScreen, kIoRadius, scene.Background);
}

void DrawShadow(Surface& s, SceneState& scene) {
  Quad(s, scene.ShadowScreen, scene.ShadowColor);
  for (int i = 0; i < 4; ++i) scene.PrevShadowScreen[i] = scene.ShadowScreen[i];
}

void EraseShadow(Surface& s, const SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  Quad(s, scene.PrevShadowScreen, scene.Background);
}

void DrawOrbits(Surface& s, const SceneState& scene) {
  for (const std::vector<ScreenPoint>& orbit : scene.SkyOrbits)
    for (std::size_t i = 1; i < orbit.size(); ++i)
      kernel::DrawLine(s, orbit[i - 1].x, orbit[i - 1].y, orbit[i].x, orbit[i].y, s.palette.DarkGray);
}

void DrawSightLine(Surface& s, const SceneState& scene) {
  const int color = scene.InShadowTrue ? s.palette.LightGray : scene.IoColor;
  kernel::DrawLine(s, scene.EarthScreen.x, scene.EarthScreen.y, scene.IoScreen.x, scene.IoScreen.y,
                   color);
}

void EraseSightLine(Surface& s, const SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  kernel::DrawLine(s, scene.PrevEarthScreen.x, scene.PrevEarthScreen.y, scene.PrevIoScreen.x,
                   scene.PrevIoScreen.y, scene.Background);
}

// The centre line of telescope row `row` (0 the true one, 1 the perceived one above it).
int TelescopeRowY(const Surface& s, int row) {
  return s.MaxY() - kTelescopeRowBottom - row * kTelescopeRowSpacing;
}

// Io's orbit in a telescope row, relative to Jupiter's disc.
double IoOrbitOverJupiter(const SceneState& scene, double ioOrbitRadius) {
  return FiniteOr(ioOrbitRadius / scene.JupiterRadius, 0.0);
}

}  // namespace

ScreenPoint ToScreen(const Surface& s, double x, double y) {
  return {kernel::WorldToScreenX(s, x), kernel::WorldToScreenY(s, y)};
}

void ClearToBlack(Surface& s) {
  const int black = s.palette.Black;
  kernel::SetFillColor(s, 255, black, black);
  kernel::FillBar(s, 0, 0, s.MaxX() + 1, s.MaxY() + 1);
}

std::string VelocityRatioText(double ratio) {
  std::string text = " vRel/cSim =";
  if (std::isfinite(ratio)) {
    text += kernel::FormatReal(ratio, 1.4);
  } else {
    text += "    ---";  // as wide as a number, so it covers the last one
  }
  return text;
}

int RowLabelX(const Surface& s, const SceneState& scene, double ioOrbitRadius) {
  return s.MaxX() / 2 + RoundToInt(16 * IoOrbitOverJupiter(scene, ioOrbitRadius)) + 50;
}

void DrawFrame(Surface& s, SceneState& scene, const FrameView& view) {
  const int maxX = s.MaxX(), maxY = s.MaxY();
  if (view.CoRotating) {
    kernel::SetViewport(s, 0, maxX, 50, RoundToInt(maxX * 10.0 / 31.0) + 50);
    kernel::SetWorldWindow(s, -1.1, 5.72, -1.1, 1.1);
  } else {
    kernel::SetViewport(s, 0, maxY, 0, maxY);
    kernel::SetWorldWindow(s, -5.72, 5.72, -5.72, 5.72);
  }
  ClearToBlack(s);

  scene.SunScreen = ToScreen(s, 0, 0);
  // Co-rotating: Jupiter stands still on the x axis.
  if (view.CoRotating) scene.JupiterScreen = ToScreen(s, kJupiterOrbit, 0);
  scene.JupiterPixels = kernel::WorldToScreenX(s, kJupiterOrbit) - scene.SunScreen.x;
  scene.IoOrbitRadius =
      FiniteOr(kernel::ScreenToWorldX(s, scene.SunScreen.x + kIoOrbitPixels), 0.0);
  scene.JupiterRadius =
      scene.JupiterPixels != 0 ? kTelescopeDiscScale / scene.JupiterPixels : 0.0;

  const double r = scene.JupiterRadius, j = kJupiterOrbit;
  const WorldPoint shadow[4] = {{j, -r}, {j + 10 * r, -r}, {j + 10 * r, r}, {j, r}};
  for (int i = 0; i < 4; ++i) {
    scene.ShadowWorld[i] = shadow[i];
    scene.ShadowScreen[i] = ToScreen(s, shadow[i].x, shadow[i].y);
  }

  kernel::SetTextAlign(s, 0, 0);
  kernel::SetTextBackground(s, scene.Background);
  const int lineHeight = s.LineHeight;
  for (std::size_t k = 0; k < kLegendLines.size(); ++k) {
    const std::string line = kernel::Utf8ToCp1252(kernel::Tr(kLegendLines[k].data()));
    kernel::TextAt(s, 0, static_cast<int>(k + 1) * lineHeight, line, s.palette.LightGray);
  }
  kernel::TextAt(s, 0, maxY - lineHeight, " cSim = c/" + view.FactorText, s.palette.LightRed);

  kernel::SetTextAlign(s, 0, 1);
  const int labelX = RowLabelX(s, scene, scene.IoOrbitRadius);
  if (view.ShowTrue)
    kernel::TextAt(s, labelX, TelescopeRowY(s, 0), kernel::Tr(kTrueRowLabel.data()), scene.IoColor);
  if (view.ShowPerceived) {
    kernel::TextAt(s, labelX, TelescopeRowY(s, 1), kernel::Tr(kPerceivedRowLabel.data()),
                   scene.IoColor);
  }
}

void ShowVelocityRatio(Surface& s, double ratio) {
  kernel::TextAt(s, 0, s.MaxY() - 3 * s.LineHeight, VelocityRatioText(ratio), s.palette.LightRed);
}

void ShowSkyTime(Surface& s, const SceneState& scene, const std::string& text) {
  kernel::SetTextAlign(s, 0, 0);
  kernel::SetTextBackground(s, scene.Background);
  // A line below the legend.
  kernel::TextAt(s, 0, static_cast<int>(kLegendLines.size() + 2) * s.LineHeight, text, s.palette.White);
  kernel::SetTextAlign(s, 0, 1);
}

void PlaceBodies(const Surface& s, SceneState& scene, const ModelState& m, const Evaluation& e) {
  const MoonSeen& io = e.Moons[kIo];
  scene.InShadowTrue = io.InShadow;
  scene.EarthScreen = ToScreen(s, e.EarthX, e.EarthY);
  scene.IoScreen = ToScreen(s, std::cos(io.Angle) * scene.IoOrbitRadius + e.JupiterX,
                            std::sin(io.Angle) * scene.IoOrbitRadius + e.JupiterY);
  if (m.CoRotating && !m.Sky) return;
  scene.JupiterScreen = ToScreen(s, e.JupiterX, e.JupiterY);
  const double sine = std::sin(e.JupiterAngle);
  const double cosine = std::cos(e.JupiterAngle);
  // The real Jupiter is not always 5.2 AU from the Sun: the shadow starts where it is.
  const double shift = m.Sky ? std::hypot(e.JupiterX, e.JupiterY) - scene.ShadowWorld[0].x : 0;
  for (int i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    RotatePoint(sine, cosine, scene.ShadowWorld[i].x + shift, scene.ShadowWorld[i].y, x, y);
    scene.ShadowScreen[i] = ToScreen(s, x, y);
  }
}

void UpdateScene(Surface& s, SceneState& scene, const ModelState& m) {
  EraseSightLine(s, scene, m);
  EraseIo(s, scene, m);
  if (!m.CoRotating || m.Sky) {
    EraseJupiter(s, scene, m);
    EraseShadow(s, scene, m);
  }
  EraseEarth(s, scene, m);
  DrawSun(s, scene.SunScreen);
  DrawOrbits(s, scene);
  DrawEarth(s, scene, scene.EarthScreen);
  DrawShadow(s, scene);
  DrawJupiter(s, scene, scene.JupiterScreen);
  DrawIo(s, scene, scene.IoScreen);
  DrawSightLine(s, scene);
}

void DrawTelescopeStrip(Surface& s, const SceneState& scene, const ModelState& m, int row,
                        int prevScale, int scale, bool prevVisible, bool visible, int& ioX,
                        double occultAngle) {
  const int cx = s.MaxX() / 2;
  const int y = TelescopeRowY(s, row);
  const int newX = cx - RoundToInt(std::sin(occultAngle) *
                                   (2 * scale * IoOrbitOverJupiter(scene, scene.IoOrbitRadius)));
  if (!m.FirstStep) {
    if (prevVisible) Disc(s, {ioX, y}, kIoRadius, scene.Background);
    if (scale < prevScale) Disc(s, {cx, y}, 2 * prevScale, scene.Background);
  }
  Disc(s, {cx, y}, 2 * scale, s.palette.Brown);
  if (visible) Disc(s, {newX, y}, kIoRadius, scene.IoColor);
  ioX = newX;
}

}  // namespace sim
