#include "simulation/presentation/scene.h"

#include <climits>
#include <cmath>

#include "kernel/drawing/draw.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace sim {

SceneState scene;

namespace {

using kernel::paletteState;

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

ScreenPoint ToScreen(double x, double y) {
  return {kernel::WorldToScreenX(x), kernel::WorldToScreenY(y)};
}

void Disc(ScreenPoint p, int radius, int color) {
  kernel::SetFillColor(255, color, color);
  kernel::DrawEllipse(p.x, p.y, radius, radius);
}

void Quad(const ScreenPoint (&corners)[4], int color) {
  kernel::Point pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = {corners[i].x, corners[i].y};
  kernel::SetFillColor(255, color, color);
  kernel::FillPolygon(4, pts);
}

constexpr int kSunRadius = 20, kEarthRadius = 4, kJupiterRadius = 8, kIoRadius = 2;

void DrawSun(ScreenPoint p) { Disc(p, kSunRadius, paletteState.Yellow); }

void DrawEarth(ScreenPoint p) {
  Disc(p, kEarthRadius, paletteState.Blue);
  scene.PrevEarthScreen = p;
}

void EraseEarth() {
  if (model.FirstStep) return;
  Disc(scene.PrevEarthScreen, kEarthRadius, scene.Background);
}

void DrawJupiter(ScreenPoint p) {
  Disc(p, kJupiterRadius, paletteState.Brown);
  scene.PrevJupiterScreen = p;
}

void EraseJupiter() {
  if (model.FirstStep || model.CoRotating) return;
  Disc(scene.PrevJupiterScreen, kJupiterRadius, scene.Background);
}

void DrawIo(ScreenPoint p) {
  if (!model.InShadowTrue) Disc(p, kIoRadius, scene.IoColor);
  scene.PrevIoScreen = p;
}

void EraseIo() {
  if (model.FirstStep || scene.PrevInShadowTrue) return;
  Disc(scene.PrevIoScreen, kIoRadius, scene.Background);
}

void DrawShadow() {
  Quad(model.ShadowScreen, scene.ShadowColor);
  for (int i = 0; i < 4; ++i) scene.PrevShadowScreen[i] = model.ShadowScreen[i];
}

void EraseShadow() {
  if (model.FirstStep) return;
  Quad(scene.PrevShadowScreen, scene.Background);
}

void DrawSightLine() {
  const int color = model.InShadowTrue ? paletteState.LightGray : scene.IoColor;
  kernel::DrawLine(model.EarthScreen.x, model.EarthScreen.y, model.IoScreen.x, model.IoScreen.y,
                   color);
}

void EraseSightLine() {
  if (model.FirstStep) return;
  kernel::DrawLine(scene.PrevEarthScreen.x, scene.PrevEarthScreen.y, scene.PrevIoScreen.x,
                   scene.PrevIoScreen.y, scene.Background);
}

// Io's orbit in a telescope row, relative to Jupiter's disc.
double IoOrbitOverJupiter() {
  return FiniteOr(model.IoOrbitRadius / scene.JupiterRadius, 0.0);
}

}  // namespace

void ClearToBlack() {
  const int black = paletteState.Black;
  kernel::SetFillColor(255, black, black);
  kernel::FillBar(0, 0, kernel::MaxX() + 1, kernel::MaxY() + 1);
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

int RowLabelX() { return kernel::MaxX() / 2 + RoundToInt(16 * IoOrbitOverJupiter()) + 50; }

void DrawFrame() {
  const int maxX = kernel::MaxX(), maxY = kernel::MaxY();
  if (model.CoRotating) {
    kernel::SetViewport(0, maxX, 50, RoundToInt(maxX * 10.0 / 31.0) + 50);
    kernel::SetWorldWindow(-1.1, 5.72, -1.1, 1.1);
  } else {
    kernel::SetViewport(0, maxY, 0, maxY);
    kernel::SetWorldWindow(-5.72, 5.72, -5.72, 5.72);
  }
  ClearToBlack();

  scene.SunScreen = ToScreen(0, 0);
  if (model.CoRotating) {
    model.JupiterX = 5.2;
    model.JupiterY = 0;
    model.JupiterScreen = ToScreen(5.2, 0);
  }
  scene.JupiterPixels = kernel::WorldToScreenX(5.2) - scene.SunScreen.x;
  model.IoOrbitRadius = FiniteOr(kernel::ScreenToWorldX(scene.SunScreen.x + 47), 0.0);
  scene.JupiterRadius = scene.JupiterPixels != 0 ? 41.6 / scene.JupiterPixels : 0.0;

  const double r = scene.JupiterRadius;
  const WorldPoint shadow[4] = {{5.2, -r}, {5.2 + 10 * r, -r}, {5.2 + 10 * r, r}, {5.2, r}};
  for (int i = 0; i < 4; ++i) {
    model.ShadowWorld[i] = shadow[i];
    model.ShadowScreen[i] = ToScreen(shadow[i].x, shadow[i].y);
  }

  run.SingleStep = false;

  kernel::SetTextAlign(0, 0);
  kernel::SetTextBackground(scene.Background);
  const int lineHeight = kernel::kernelState.LineHeight;
  for (int k = 1; k <= 5; ++k) {
    kernel::TextAt(0, k * lineHeight, std::string(kLegendLines[k - 1]), paletteState.LightGray);
  }
  kernel::TextAt(0, maxY - lineHeight, " cSim = c/" + setup.FactorText, paletteState.LightRed);

  kernel::SetTextAlign(0, 1);
  const int labelX = RowLabelX();
  if (model.ShowTrue) kernel::TextAt(labelX, maxY - 50, std::string(kTrueRowLabel), scene.IoColor);
  if (model.ShowPerceived) {
    kernel::TextAt(labelX, maxY - 114, std::string(kPerceivedRowLabel), scene.IoColor);
  }

  model.FirstStep = true;
  model.Direction = 1;
}

void ShowVelocityRatio(double ratio) {
  kernel::TextAt(0, kernel::MaxY() - 3 * kernel::kernelState.LineHeight, VelocityRatioText(ratio),
                 paletteState.LightRed);
}

void UpdateScene() {
  EraseSightLine();
  EraseIo();
  if (!model.CoRotating) {
    EraseJupiter();
    EraseShadow();
  }
  EraseEarth();
  DrawSun(scene.SunScreen);
  DrawEarth(model.EarthScreen);
  DrawShadow();
  DrawJupiter(model.JupiterScreen);
  DrawIo(model.IoScreen);
  DrawSightLine();
}

void DrawTelescopeStrip(int rowOffset, int prevScale, int scale, bool prevVisible, bool visible,
                        int& ioX, double occultAngle) {
  const int cx = kernel::MaxX() / 2;
  const int y = kernel::MaxY() - 50 - rowOffset;
  const int newX = cx - RoundToInt(std::sin(occultAngle) * (2 * scale * IoOrbitOverJupiter()));
  if (!model.FirstStep) {
    if (prevVisible) Disc({ioX, y}, kIoRadius, scene.Background);
    if (scale < prevScale) Disc({cx, y}, 2 * prevScale, scene.Background);
  }
  Disc({cx, y}, 2 * scale, paletteState.Brown);
  if (visible) Disc({newX, y}, kIoRadius, scene.IoColor);
  ioX = newX;
}

}  // namespace sim
