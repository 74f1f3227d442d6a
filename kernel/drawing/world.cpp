// World coordinates onto one viewport of a surface.
#include "kernel/drawing/world.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/numbers.h"

namespace kernel {

namespace {

constexpr long double kPixelLimit = 2147483647.0L;

// Pixels per world unit; a window or viewport of no extent maps everything onto its
// first edge (scale 0) instead of dividing by zero.
double Scale(std::int32_t from, std::int32_t to, double lo, double hi) {
  const long double pixels = static_cast<long double>(to) - static_cast<long double>(from);
  const long double world = static_cast<long double>(hi) - static_cast<long double>(lo);
  const double s = static_cast<double>(pixels / world);
  return std::isfinite(s) ? s : 0.0;
}

std::int32_t ToPixel(long double extended) {
  const double v = static_cast<double>(extended);
  if (std::isnan(v) || std::fabs(v) >= static_cast<double>(kPixelLimit)) return 2147483647;
  return static_cast<std::int32_t>(RoundHalfEven(v));
}

}  // namespace

void SetViewport(Surface& s, std::int32_t left, std::int32_t right, std::int32_t top,
                 std::int32_t bottom) {
  s.world.ViewLeft = left;
  s.world.ViewRight = right;
  s.world.ViewTop = top;
  s.world.ViewBottom = bottom;
}

void SetWorldWindow(Surface& s, double xMin, double xMax, double yMin, double yMax) {
  WorldState& w = s.world;
  w.WorldXMin = xMin;
  w.WorldXMax = xMax;
  w.WorldYMin = yMin;
  w.WorldYMax = yMax;
  w.ScaleX = Scale(w.ViewLeft, w.ViewRight, xMin, xMax);
  w.ScaleY = Scale(w.ViewTop, w.ViewBottom, yMin, yMax);
}

std::int32_t WorldToScreenX(const Surface& s, double x) {
  const WorldState& w = s.world;
  return ToPixel((static_cast<long double>(x) - w.WorldXMin) * w.ScaleX + w.ViewLeft);
}

std::int32_t WorldToScreenY(const Surface& s, double y) {
  const WorldState& w = s.world;
  return ToPixel((static_cast<long double>(w.WorldYMax) - y) * w.ScaleY + w.ViewTop);
}

double ScreenToWorldX(const Surface& s, std::int32_t px) {
  const WorldState& w = s.world;
  // No extent in x: every pixel belongs to the window's left edge.
  if (w.ScaleX == 0.0) return w.WorldXMin;
  const long double r =
      (static_cast<long double>(px) - w.ViewLeft) / w.ScaleX + static_cast<long double>(w.WorldXMin);
  constexpr long double kMax = std::numeric_limits<double>::max();
  if (r > kMax) return std::numeric_limits<double>::max();
  if (r < -kMax) return -std::numeric_limits<double>::max();
  return static_cast<double>(r);
}
}  // namespace kernel
