#include "simulation/presentation/scene.h"

#include <algorithm>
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

// The box of the pixels from (x0, y0) to (x1, y1), a pixel wider on every side: the
// rasterised edge may lie a pixel beyond the exact one.
kernel::Rect GrownBox(int x0, int y0, int x1, int y1) {
  return kernel::Rect::FromEdges(std::min(x0, x1) - 1, std::min(y0, y1) - 1,
                                 std::max(x0, x1) + 2, std::max(y0, y1) + 2);
}

void Disc(Surface& s, SceneState& scene, ScreenPoint p, int radius, int color) {
  kernel::SetFillColor(s, 255, color, color);
  kernel::DrawEllipse(s, p.x, p.y, radius, radius);
  SceneShape shape;
  shape.box = GrownBox(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
  scene.Touched.push_back(shape);
}

void Quad(Surface& s, SceneState& scene, const ScreenPoint (&corners)[4], int color) {
  kernel::Point pts[4];
  for (int i = 0; i < 4; ++i) pts[i] = {corners[i].x, corners[i].y};
  kernel::SetFillColor(s, 255, color, color);
  kernel::FillPolygon(s, 4, pts);
  SceneShape shape;
  shape.kind = SceneShape::Kind::Quad;
  for (int i = 0; i < 4; ++i) {
    shape.p[i] = corners[i];
    shape.box = kernel::Union(shape.box, GrownBox(corners[i].x, corners[i].y, corners[i].x, corners[i].y));
  }
  scene.Touched.push_back(shape);
}

void Line(Surface& s, SceneState& scene, ScreenPoint a, ScreenPoint b, int color) {
  kernel::DrawLine(s, a.x, a.y, b.x, b.y, color);
  SceneShape shape;
  shape.kind = SceneShape::Kind::Line;
  shape.p[0] = a;
  shape.p[1] = b;
  shape.box = GrownBox(a.x, a.y, b.x, b.y);
  scene.Touched.push_back(shape);
}

// Whether the segment from a to b meets the rectangle (edges included), by clipping it.
bool SegmentMeets(ScreenPoint a, ScreenPoint b, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

// Whether the convex quadrilateral meets the rectangle: no edge of the quadrilateral
// separates them (the rectangle's own axes are the boxes' test).
bool QuadMeets(const ScreenPoint (&q)[4], double x0, double y0, double x1, double y1) {
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    const ScreenPoint a = q[i], b = q[(i + 1) % 4];
    const double nx = -(b.y - a.y), ny = b.x - a.x;
    if (nx == 0 && ny == 0) continue;
    double qMin = 0, qMax = 0, rMin = 0, rMax = 0;
    for (int k = 0; k < 4; ++k) {
      const double v = nx * q[k].x + ny * q[k].y;
      const double w = nx * corners[k][0] + ny * corners[k][1];
      qMin = k ? std::min(qMin, v) : v;
      qMax = k ? std::max(qMax, v) : v;
      rMin = k ? std::min(rMin, w) : w;
      rMax = k ? std::max(rMax, w) : w;
    }
    if (rMax < qMin || rMin > qMax) return false;
  }
  return true;
}

bool Touches(const SceneShape& shape, const kernel::Rect& cell) {
  if (!kernel::Overlap(shape.box, cell)) return false;
  // The cell a pixel larger on every side, in pixel centres.
  const double x0 = cell.x - 1, y0 = cell.y - 1, x1 = cell.Right(), y1 = cell.Bottom();
  switch (shape.kind) {
    case SceneShape::Kind::Box: return true;
    case SceneShape::Kind::Line: return SegmentMeets(shape.p[0], shape.p[1], x0, y0, x1, y1);
    case SceneShape::Kind::Quad: return QuadMeets(shape.p, x0, y0, x1, y1);
  }
  return true;
}

// Draws a text of the picture and keeps where it went.
void PutText(Surface& s, const SceneState& scene, SceneText& t) {
  kernel::SetTextAlign(s, 0, t.alignV);
  kernel::SetTextBackground(s, scene.Background);
  kernel::TextAt(s, t.x, t.y, t.text, t.color);
  const kernel::Font& font = kernel::DrawingFont(s);
  const int h = kernel::TextHeight(font);
  t.cell = {t.x, t.alignV == 1 ? t.y - h / 2 : t.y - h, kernel::TextWidth(font, t.text), h};
  // The scene's texts are centred on their line from the frame on.
  kernel::SetTextAlign(s, 0, 1);
}

void AddText(Surface& s, SceneState& scene, int x, int y, std::uint8_t alignV, std::string text,
             int color) {
  SceneText t{x, y, alignV, std::move(text), color, {}};
  PutText(s, scene, t);
  scene.Texts.push_back(std::move(t));
}

constexpr int kSunRadius = 20, kEarthRadius = 4, kJupiterRadius = 8, kIoRadius = 2;

// A body's radius in the scene: smaller on a small screen, never below a pixel.
int Radius(const SceneState& scene, int radius) {
  if (scene.BodyScale == 1) return radius;
  return std::max(1, RoundToInt(radius * scene.BodyScale));
}

void DrawSun(Surface& s, SceneState& scene, ScreenPoint p) {
  Disc(s, scene, p, Radius(scene, kSunRadius), s.palette.Yellow);
}

void DrawEarth(Surface& s, SceneState& scene, ScreenPoint p) {
  Disc(s, scene, p, Radius(scene, kEarthRadius), s.palette.Blue);
  scene.PrevEarthScreen = p;
}

void EraseEarth(Surface& s, SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  Disc(s, scene, scene.PrevEarthScreen, Radius(scene, kEarthRadius), scene.Background);
}

void DrawJupiter(Surface& s, SceneState& scene, ScreenPoint p) {
  Disc(s, scene, p, Radius(scene, kJupiterRadius), s.palette.Brown);
  scene.PrevJupiterScreen = p;
}

void EraseJupiter(Surface& s, SceneState& scene, const ModelState& m) {
  // In the real sky Jupiter's distance from the Sun changes in the co-rotating view too.
  if (m.FirstStep || (m.CoRotating && !m.Sky)) return;
  Disc(s, scene, scene.PrevJupiterScreen, Radius(scene, kJupiterRadius), scene.Background);
}

void DrawIo(Surface& s, SceneState& scene, ScreenPoint p) {
  if (!scene.InShadowTrue) Disc(s, scene, p, Radius(scene, kIoRadius), scene.IoColor);
  scene.PrevIoScreen = p;
}

void EraseIo(Surface& s, SceneState& scene, const ModelState& m) {
  if (m.FirstStep || scene.PrevInShadowTrue) return;
  Disc(s, scene, scene.PrevIoScreen, Radius(scene, kIoRadius), scene.Background);
}

void DrawShadow(Surface& s, SceneState& scene) {
  Quad(s, scene, scene.ShadowScreen, scene.ShadowColor);
  for (int i = 0; i < 4; ++i) scene.PrevShadowScreen[i] = scene.ShadowScreen[i];
}

void EraseShadow(Surface& s, SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  Quad(s, scene, scene.PrevShadowScreen, scene.Background);
}

void DrawOrbits(Surface& s, SceneState& scene) {
  for (const std::vector<ScreenPoint>& orbit : scene.SkyOrbits)
    for (std::size_t i = 1; i < orbit.size(); ++i)
      Line(s, scene, orbit[i - 1], orbit[i], s.palette.DarkGray);
}

void DrawSightLine(Surface& s, SceneState& scene) {
  const int color = scene.InShadowTrue ? s.palette.LightGray : scene.IoColor;
  Line(s, scene, scene.EarthScreen, scene.IoScreen, color);
}

void EraseSightLine(Surface& s, SceneState& scene, const ModelState& m) {
  if (m.FirstStep) return;
  Line(s, scene, scene.PrevEarthScreen, scene.PrevIoScreen, scene.Background);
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

namespace {

// The compact layout: room between its parts, and the telescope rows' extent.
constexpr int kGap = 6;
// The nearest Jupiter of either model (the real sky's comes to 3.95 AU) gives the largest
// disc in a row.
constexpr double kNearestJupiter = 3.9;
// Co-rotating strip: width over height of its world window (6.82 by 2.2 AU).
constexpr double kStripAspect = 3.1;
// Body sizes are those of a large screen from this scene size on (pixels: the inertial
// square's side, the co-rotating strip's width).
constexpr double kFullSquare = 768, kFullStrip = 1100;
// The least scene the compact layout gives (the square's side, the strip's height).
constexpr int kLeastSquare = 64, kLeastStrip = 24;
// The inertial world window holds Jupiter's farthest place in the real sky (5.46 AU) with
// its shadow.
constexpr double kFarthestJupiter = 5.5;
constexpr int kShadowLengthPixels = 80;  // ten of Jupiter's radii of 8 pixels

struct Box {
  int left = 0, top = 0, width = 1, height = 1;
};

// Places the telescope rows and chooses their labels: beside the speed lines at the bottom
// where the width allows, else above them. Returns the top of the rows' band; labelsFit
// says whether the labels end inside the screen.
int PlaceRows(const Surface& s, SceneState& scene, const FrameView& view, int bottomTextsTop,
              int bottomTextsWidth, bool& labelsFit) {
  labelsFit = true;
  const kernel::Font& font = kernel::DrawingFont(s);
  const int width = s.MaxX() + 1;
  const int half = 2 * DiscScaleAt(kNearestJupiter);
  const int reach = RoundToInt(half * IoOrbitOverJupiter(scene, scene.IoOrbitRadius)) + kIoRadius + 1;
  const auto labelWidth = [&](bool shortLabels) {
    int w = 0;
    if (view.ShowTrue)
      w = std::max(w, kernel::TextWidth(font, kernel::Tr((shortLabels ? kTrueRowLabelShort : kTrueRowLabel).data())));
    if (view.ShowPerceived)
      w = std::max(w, kernel::TextWidth(font, kernel::Tr((shortLabels ? kPerceivedRowLabelShort : kPerceivedRowLabel).data())));
    return w;
  };
  const int shown = static_cast<int>(view.ShowTrue) + static_cast<int>(view.ShowPerceived);
  // Beside the speed lines: the rows where they always were.
  for (bool shortLabels : {false, true}) {
    const int block = 2 * reach + kGap + labelWidth(shortLabels);
    const int free = width - (bottomTextsWidth + kGap + block);
    if (free < 0) continue;
    scene.ShortLabels = shortLabels;
    scene.RowX = bottomTextsWidth + kGap + free / 2 + reach;
    scene.RowY[0] = s.MaxY() - kTelescopeRowBottom;
    scene.RowY[1] = scene.RowY[0] - kTelescopeRowSpacing;
    scene.LabelX = scene.RowX + reach + kGap;
    if (shown == 0) return bottomTextsTop;
    return (view.ShowPerceived ? scene.RowY[1] : scene.RowY[0]) - half;
  }
  // Above them, centred, the shown rows from the bottom up.
  scene.ShortLabels = 2 * reach + kGap + labelWidth(false) > width;
  labelsFit = 2 * reach + kGap + labelWidth(scene.ShortLabels) <= width;
  const int block = 2 * reach + kGap + labelWidth(scene.ShortLabels);
  scene.RowX = std::max(0, (width - block) / 2) + reach;
  scene.LabelX = scene.RowX + reach + kGap;
  const int lowest = bottomTextsTop - kGap - half;
  scene.RowY[0] = lowest;
  // Two rows as close as their largest discs allow.
  scene.RowY[1] = view.ShowTrue ? lowest - 2 * half - kGap : lowest;
  if (shown == 0) return bottomTextsTop;
  return (view.ShowPerceived ? scene.RowY[1] : scene.RowY[0]) - half;
}

// The scene's box in the compact layout: the largest one of the view's shape either below
// the legend or right of it, above the rows, centred in the room it has.
Box SceneBox(const Surface& s, const FrameView& view, int legendBottom, int legendWidth,
             int bottom) {
  const int width = s.MaxX() + 1;
  const double shape = view.CoRotating ? kStripAspect : 1.0;  // width over height
  struct Room {
    int left, top, right, bottom;
  };
  const Room rooms[2] = {{0, legendBottom + kGap, width, bottom},
                         {legendWidth + kGap, 0, width, bottom}};
  Box best;
  int bestWidth = 0;
  for (const Room& r : rooms) {
    const int w = std::min(r.right - r.left, RoundToInt((r.bottom - r.top) * shape));
    if (w <= bestWidth) continue;
    bestWidth = w;
    best.width = w;
    best.height = std::max(1, RoundToInt(w / shape));
    best.left = r.left + (r.right - r.left - w) / 2;
    best.top = r.top + std::max(0, (r.bottom - r.top - best.height) / 2);
  }
  return best;
}

}  // namespace

void DrawFrame(Surface& s, SceneState& scene, const FrameView& view) {
  const int maxX = s.MaxX(), maxY = s.MaxY();
  const int lineHeight = s.LineHeight;
  const kernel::Font& font = kernel::DrawingFont(s);
  bool full = maxX + 1 >= kFullLayoutWidth && maxY + 1 >= kFullLayoutHeight;
  scene.FrameWidth = maxX + 1;
  scene.FrameHeight = maxY + 1;
  scene.BodyScale = 1;
  scene.ShortLabels = false;
  scene.Texts.clear();
  scene.Touched.clear();
  scene.Ratio = {};
  scene.SkyTime = {};

  std::vector<std::string> legend;
  for (std::string_view line : kLegendLines) legend.push_back(kernel::Utf8ToCp1252(kernel::Tr(line.data())));
  const std::string speedLine = " cSim = c/" + view.FactorText;
  Box box;
  if (!full) {
    int legendWidth = 0;
    for (const std::string& line : legend) legendWidth = std::max(legendWidth, kernel::TextWidth(font, line));
    int legendLines = static_cast<int>(legend.size());
    if (view.Sky) {
      legendWidth = std::max(legendWidth, kernel::TextWidth(font, kernel::TrArgs("%1 UT", {"2000-01-01 00:00"})));
      legendLines += 2;
    }
    const int bottomTextsWidth = std::max(kernel::TextWidth(font, speedLine),
                                          kernel::TextWidth(font, VelocityRatioText(-1)));
    const int bottomTextsTop = maxY - 3 * lineHeight - kernel::TextHeight(font) / 2;
    // The rows' geometry needs Io's orbit over Jupiter's disc, which is the same on every
    // screen.
    scene.IoOrbitRadius = kIoOrbitPixels;
    scene.JupiterRadius = kTelescopeDiscScale / kJupiterOrbit;
    bool labelsFit = true;
    const int rowsTop = PlaceRows(s, scene, view, bottomTextsTop, bottomTextsWidth, labelsFit);
    const int legendBottom = legendLines * lineHeight;
    box = SceneBox(s, view, legendBottom, legendWidth, std::min(rowsTop, bottomTextsTop) - kGap);
    scene.BodyScale = std::min(1.0, box.width / (view.CoRotating ? kFullStrip : kFullSquare));
    // A screen too small to give each part its place keeps the full layout's picture.
    full = !labelsFit || rowsTop < legendBottom + kGap ||
           std::min(box.width, box.height) < (view.CoRotating ? kLeastStrip : kLeastSquare);
  }
  if (full) {
    scene.BodyScale = 1;
    scene.ShortLabels = false;
    if (view.CoRotating) box = {0, 50, maxX + 1, RoundToInt(maxX * 10.0 / 31.0) + 1};
    else box = {0, 0, maxY + 1, maxY + 1};
  }
  const int ioPixels = std::max(1, RoundToInt(kIoOrbitPixels * scene.BodyScale));
  if (!full) scene.BodyScale = ioPixels / static_cast<double>(kIoOrbitPixels);
  kernel::SetViewport(s, box.left, box.left + box.width - 1, box.top, box.top + box.height - 1);
  if (view.CoRotating) {
    kernel::SetWorldWindow(s, -1.1, 5.72, -1.1, 1.1);
  } else if (full) {
    kernel::SetWorldWindow(s, -5.72, 5.72, -5.72, 5.72);
  } else {
    // Jupiter's whole orbit with its shadow inside the square.
    const double half = box.width / 2.0;
    const double room = std::max(half - kShadowLengthPixels * scene.BodyScale - 2, half / 4);
    const double extent = FiniteOr(kFarthestJupiter * half / room, 5.72);
    kernel::SetWorldWindow(s, -extent, extent, -extent, extent);
  }
  ClearToBlack(s);

  scene.SunScreen = ToScreen(s, 0, 0);
  // Co-rotating: Jupiter stands still on the x axis.
  if (view.CoRotating) scene.JupiterScreen = ToScreen(s, kJupiterOrbit, 0);
  scene.JupiterPixels = kernel::WorldToScreenX(s, kJupiterOrbit) - scene.SunScreen.x;
  scene.IoOrbitRadius =
      FiniteOr(kernel::ScreenToWorldX(s, scene.SunScreen.x + ioPixels), 0.0);
  scene.JupiterRadius = scene.JupiterPixels != 0
                            ? kTelescopeDiscScale * scene.BodyScale / scene.JupiterPixels
                            : 0.0;

  const double r = scene.JupiterRadius, j = kJupiterOrbit;
  const WorldPoint shadow[4] = {{j, -r}, {j + 10 * r, -r}, {j + 10 * r, r}, {j, r}};
  for (int i = 0; i < 4; ++i) {
    scene.ShadowWorld[i] = shadow[i];
    scene.ShadowScreen[i] = ToScreen(s, shadow[i].x, shadow[i].y);
  }

  for (std::size_t k = 0; k < legend.size(); ++k)
    AddText(s, scene, 0, static_cast<int>(k + 1) * lineHeight, 0, legend[k], s.palette.LightGray);
  AddText(s, scene, 0, maxY - lineHeight, 0, speedLine, s.palette.LightRed);

  if (full) {
    scene.RowX = maxX / 2;
    scene.RowY[0] = maxY - kTelescopeRowBottom;
    scene.RowY[1] = scene.RowY[0] - kTelescopeRowSpacing;
    scene.LabelX = RowLabelX(s, scene, scene.IoOrbitRadius);
  }
  const std::string_view trueLabel = scene.ShortLabels ? kTrueRowLabelShort : kTrueRowLabel;
  const std::string_view seenLabel = scene.ShortLabels ? kPerceivedRowLabelShort : kPerceivedRowLabel;
  if (view.ShowTrue)
    AddText(s, scene, scene.LabelX, scene.RowY[0], 1, kernel::Tr(trueLabel.data()), scene.IoColor);
  if (view.ShowPerceived)
    AddText(s, scene, scene.LabelX, scene.RowY[1], 1, kernel::Tr(seenLabel.data()), scene.IoColor);
}

void ShowVelocityRatio(Surface& s, SceneState& scene, double ratio) {
  scene.Ratio = {0, s.MaxY() - 3 * s.LineHeight, 1, VelocityRatioText(ratio), s.palette.LightRed, {}};
  PutText(s, scene, scene.Ratio);
}

void ShowSkyTime(Surface& s, SceneState& scene, const std::string& text) {
  // A line below the legend.
  scene.SkyTime = {0, static_cast<int>(kLegendLines.size() + 2) * s.LineHeight, 0, text,
                   s.palette.White, {}};
  PutText(s, scene, scene.SkyTime);
}

void RestoreTexts(Surface& s, SceneState& scene) {
  const auto restore = [&](SceneText& t) {
    if (t.text.empty()) return;
    for (const SceneShape& shape : scene.Touched) {
      if (!Touches(shape, t.cell)) continue;
      PutText(s, scene, t);
      return;
    }
  };
  if (!scene.Touched.empty()) {
    for (SceneText& t : scene.Texts) restore(t);
    restore(scene.Ratio);
    restore(scene.SkyTime);
  }
  scene.Touched.clear();
}

void PlaceBodies(const Surface& s, SceneState& scene, const ModelState& m, const Evaluation& e) {
  scene.Touched.clear();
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
  DrawSun(s, scene, scene.SunScreen);
  DrawOrbits(s, scene);
  DrawEarth(s, scene, scene.EarthScreen);
  DrawShadow(s, scene);
  DrawJupiter(s, scene, scene.JupiterScreen);
  DrawIo(s, scene, scene.IoScreen);
  DrawSightLine(s, scene);
}

void DrawTelescopeStrip(Surface& s, SceneState& scene, const ModelState& m, int row,
                        int prevScale, int scale, bool prevVisible, bool visible, int& ioX,
                        double occultAngle) {
  const int cx = scene.RowX;
  const int y = scene.RowY[row == 0 ? 0 : 1];
  const int newX = cx - RoundToInt(std::sin(occultAngle) *
                                   (2 * scale * IoOrbitOverJupiter(scene, scene.IoOrbitRadius)));
  if (!m.FirstStep) {
    if (prevVisible) Disc(s, scene, {ioX, y}, kIoRadius, scene.Background);
    if (scale < prevScale) Disc(s, scene, {cx, y}, 2 * prevScale, scene.Background);
  }
  Disc(s, scene, {cx, y}, 2 * scale, s.palette.Brown);
  if (visible) Disc(s, scene, {newX, y}, kIoRadius, scene.IoColor);
  ioX = newX;
}

}  // namespace sim
