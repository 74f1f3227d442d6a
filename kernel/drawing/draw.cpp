#include "kernel/drawing/draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/numbers.h"
#include "kernel/drawing/bitmap.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/world.h"

namespace kernel {
namespace {

__extension__ typedef __int128 Wide;

int Saturate(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Divides rounding toward minus infinity (b > 0).
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

// One-pixel line from (x1, y1) up to but not including (x2, y2). Each pixel's minor
// coordinate is computed directly, so only the steps that land on the surface are walked,
// however far away the end points lie.
void RasterLine(Canvas& canvas, long long x1, long long y1, long long x2, long long y2,
                Color color) {
  const long long dx = x2 - x1, dy = y2 - y1;
  const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx == 0 && ady == 0) return;
  const bool xMajor = adx >= ady;
  const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const long long majorStart = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
  const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const long long majorLimit = xMajor ? canvas.width : canvas.height;

  // Steps i in [0, major) whose major coordinate lies in [0, majorLimit).
  long long lo = 0, hi = major - 1;
  if (majorStep > 0) {
    lo = std::max(lo, -majorStart);
    hi = std::min(hi, majorLimit - 1 - majorStart);
  } else {
    lo = std::max(lo, majorStart - (majorLimit - 1));
    hi = std::min(hi, majorStart);
  }
  // Below 2^30 the products fit 64 bits.
  const bool narrow = major < (1LL << 30) && minor < (1LL << 30);
  // Pixels go straight into the surface; what changed is marked a short stretch at a time,
  // so a long line costs a few dozen marks rather than one per pixel. A line runs one way
  // in each coordinate: a stretch's first and last pixels span it.
  constexpr int kStretch = 16;
  long long firstX = 0, firstY = 0, lastX = 0, lastY = 0;
  int inStretch = 0;
  const auto markStretch = [&canvas](long long ax, long long ay, long long bx, long long by) {
    canvas.MarkDirty(static_cast<int>(std::min(ax, bx)), static_cast<int>(std::min(ay, by)),
                     static_cast<int>(std::max(ax, bx)) + 1, static_cast<int>(std::max(ay, by)) + 1);
  };
  Color* const surface = canvas.pixels.data();
  const long long width = canvas.width, height = canvas.height;
  // Minor offset of step i: (2 i minor + major) / (2 major) rounded down, that is i * minor /
  // major rounded with halves away from the start. Narrow lines carry quotient and remainder
  // from step to step (minor <= major, so the remainder passes the divisor at most once).
  const long long divisor = 2 * major;
  long long quotient = 0, remainder = 0;
  if (narrow && lo <= hi) {
    quotient = (2 * lo * minor + major) / divisor;
    remainder = (2 * lo * minor + major) % divisor;
  }
  for (long long i = lo; i <= hi; ++i) {
    long long off = quotient;
    if (narrow) {
      remainder += 2 * minor;
      if (remainder >= divisor) {
        remainder -= divisor;
        ++quotient;
      }
    } else {
      off = static_cast<long long>(
          FloorDiv(static_cast<Wide>(2) * i * minor + major, static_cast<Wide>(2) * major));
    }
    const long long m = minorStart + minorStep * off;
    const long long M = majorStart + majorStep * i;
    const long long px = xMajor ? M : m, py = xMajor ? m : M;
    if (px >= 0 && py >= 0 && px < width && py < height) {
      surface[py * width + px] = color;
      if (inStretch == 0) {
        firstX = px;
        firstY = py;
      }
      lastX = px;
      lastY = py;
      if (++inStretch == kStretch) {
        markStretch(firstX, firstY, lastX, lastY);
        inStretch = 0;
      }
    }
  }
  if (inStretch > 0) markStretch(firstX, firstY, lastX, lastY);
}

// The box of the runs a shape filled (Canvas::FillRowUnmarked), clipped to the canvas: marked
// once, as a mark per run costs more than its pixels.
struct FilledBox {
  long long top = -1, bottom = -1, left = LLONG_MAX, right = -1;
  // Inline, so the box stays in registers: a call per row cost the sanitizer builds more
  // than the row's pixels.
  [[gnu::always_inline]] void Add(const Canvas& canvas, long long row, long long c0, long long c1) {
    c0 = std::max<long long>(c0, 0);
    c1 = std::min<long long>(c1, static_cast<long long>(canvas.width) - 1);
    if (c0 > c1) return;
    if (top < 0) top = row;
    bottom = row;
    left = std::min(left, c0);
    right = std::max(right, c1);
  }
  [[gnu::always_inline]] void Mark(Canvas& canvas) const {
    if (top < 0) return;
    canvas.MarkDirty(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 1,
                     static_cast<int>(bottom) + 1);
  }
};

}  // namespace

void ClearScreen(Surface& s) {
  Canvas& canvas = s.canvas;
  const PenStyle pen = canvas.penStyle;
  const Color brush = canvas.brushColor;
  canvas.brushColor = MakeColor(255, 255, 255);  // the window colour
  canvas.penStyle = PenStyle::Solid;
  canvas.FillRect(0, 0, s.ScreenWidth, s.ScreenHeight, canvas.brushColor);
  canvas.penStyle = pen;
  canvas.brushColor = brush;
}

void DrawLine(Surface& s, int x1, int y1, int x2, int y2, int color) {
  Canvas& canvas = s.canvas;
  canvas.penColor = PaletteColor(s, color);
  if (canvas.penStyle == PenStyle::Clear) return;
  RasterLine(canvas, x1, y1, x2, y2, canvas.penColor);
}

void FillBar(Surface& s, int x, int y, int width, int height) {
  Canvas& canvas = s.canvas;
  const PenStyle pen = canvas.penStyle;
  const Color brush = canvas.brushColor;
  canvas.brushColor = s.palette.FillColor;
  const int right = Saturate(static_cast<long long>(x) + width);
  const int bottom = Saturate(static_cast<long long>(y) + height);
  canvas.FillRect(x, y, right, bottom, canvas.brushColor);
  if (s.palette.OutlineStyle) {
    canvas.penStyle = PenStyle::Solid;
    const int c = s.palette.OutlineColor;
    DrawLine(s, x, y, right, y, c);
    DrawLine(s, right, y, right, bottom, c);
    DrawLine(s, right, bottom, x, bottom, c);
    DrawLine(s, x, bottom, x, y, c);
  }
  canvas.penStyle = pen;
  canvas.brushColor = brush;
}

void FillPolygon(Surface& s, int count, const Point* points) {
  if (count < 3 || points == nullptr) return;
  Canvas& canvas = s.canvas;
  const PenStyle pen = canvas.penStyle;
  const Color brush = canvas.brushColor;
  canvas.brushColor = s.palette.FillColor;
  canvas.penStyle = s.palette.OutlineStyle ? PenStyle::Solid : PenStyle::Clear;

  // Even-odd fill of the pixels whose centres lie inside: neighbours that share an edge
  // never both cover a pixel.
  long long minY = LLONG_MAX, maxY = LLONG_MIN;
  for (int i = 0; i < count; ++i) {
    minY = std::min<long long>(minY, points[i].y);
    maxY = std::max<long long>(maxY, points[i].y);
  }
  const long long row0 = std::max<long long>(minY, 0);
  const long long row1 = std::min<long long>(maxY, static_cast<long long>(canvas.height) - 1);
  // A row crosses at most count edges. The scene's polygons have four corners: no
  // allocation per step for them.
  double small[16];
  std::vector<double> large;
  double* xs = small;
  if (count > 16) {
    large.resize(static_cast<std::size_t>(count));
    xs = large.data();
  }
  FilledBox filled;
  for (long long row = row0; row <= row1; ++row) {
    const double yc = static_cast<double>(row) + 0.5;
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const Point& a = points[i];
      const Point& b = points[i + 1 < count ? i + 1 : 0];
      if (a.y == b.y) continue;
      const bool up = a.y < b.y;
      const double ya = up ? a.y : b.y, yb = up ? b.y : a.y;
      if (yc < ya || yc >= yb) continue;
      const double xa = up ? a.x : b.x, xb = up ? b.x : a.x;
      xs[n++] = xa + (yc - ya) * (xb - xa) / (yb - ya);
    }
    if (n <= 8) {
      // The scene's quadrilaterals cross two to four edges a row: a call to std::sort costs
      // more than sorting them.
      for (int i = 1; i < n; ++i) {
        const double v = xs[i];
        int j = i;
        for (; j > 0 && xs[j - 1] > v; --j) xs[j] = xs[j - 1];
        xs[j] = v;
      }
    } else {
      std::sort(xs, xs + n);
    }
    for (int k = 0; k + 1 < n; k += 2) {
      // Columns whose centre c + 0.5 lies in [xs[k], xs[k+1]).
      const double first = std::ceil(xs[k] - 0.5);
      const double last = std::ceil(xs[k + 1] - 0.5) - 1.0;
      if (last < 0 || first > canvas.width - 1 || first > last) continue;
      const long long c0 = static_cast<long long>(std::max(first, -1.0));
      const long long c1 = static_cast<long long>(std::min(last, static_cast<double>(canvas.width)));
      canvas.FillRowUnmarked(row, c0, c1, canvas.brushColor);
      filled.Add(canvas, row, c0, c1);
    }
  }
  filled.Mark(canvas);
  if (canvas.penStyle == PenStyle::Solid) {
    // The operation sets no pen colour: the outline takes the one in force.
    for (int i = 0; i < count; ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % count];
      RasterLine(canvas, a.x, a.y, b.x, b.y, canvas.penColor);
    }
  }
  canvas.penStyle = pen;
  canvas.brushColor = brush;
}

void DrawEllipse(Surface& s, int x, int y, int rx, int ry) {
  if (rx <= 0 || ry <= 0) return;
  Canvas& canvas = s.canvas;
  const bool fill = canvas.brushStyle == BrushStyle::Solid;
  const bool outline = canvas.penStyle == PenStyle::Solid;
  if (!fill && !outline) return;
  const Color outlineColor = PaletteColor(s, s.palette.OutlineColor);

  // Inscribed in the box x - rx .. x + rx - 1, y - ry .. y + ry - 1: a pixel belongs to the
  // ellipse when its centre does. Each row is one run [left, right] of columns.
  const double cx = x, cy = y, a = rx, b = ry;
  auto rowSpan = [&](long long row, long long& left, long long& right) {
    const double d = (static_cast<double>(row) + 0.5 - cy) / b;
    if (d <= -1.0 || d >= 1.0) return false;
    const double half = a * std::sqrt(1.0 - d * d);
    left = static_cast<long long>(std::ceil(cx - half - 0.5));
    right = static_cast<long long>(std::floor(cx + half - 0.5));
    return left <= right;
  };
  const long long top = std::max<long long>(static_cast<long long>(y) - ry, 0);
  const long long bottom =
      std::min<long long>(static_cast<long long>(y) + ry - 1, static_cast<long long>(canvas.height) - 1);
  // An outline in the fill's own colour (every disc of the scene) is one run a row.
  const bool outlined = outline && !(fill && outlineColor == canvas.brushColor);
  FilledBox filled;
  if (!outlined) {
    for (long long row = top; row <= bottom; ++row) {
      long long l = 0, r = -1;
      if (!rowSpan(row, l, r)) continue;
      canvas.FillRowUnmarked(row, l, r, canvas.brushColor);
      filled.Add(canvas, row, l, r);
    }
    filled.Mark(canvas);
    return;
  }
  // The rows above, at and below the current one.
  long long pl = 0, pr = -1, l = 0, r = -1;
  bool above = rowSpan(top - 1, pl, pr);
  bool here = rowSpan(top, l, r);
  for (long long row = top; row <= bottom; ++row) {
    long long nl = 0, nr = -1;
    const bool below = rowSpan(row + 1, nl, nr);
    if (here) {
      // Inner pixels: both horizontal neighbours in this row, and inside the rows above and
      // below; the rest of the run is the outline.
      long long il = l + 1, ir = r - 1;
      if (above) { il = std::max(il, pl); ir = std::min(ir, pr); } else { ir = il - 1; }
      if (below) { il = std::max(il, nl); ir = std::min(ir, nr); } else { ir = il - 1; }
      if (il > ir) {
        canvas.FillRowUnmarked(row, l, r, outlineColor);
      } else {
        canvas.FillRowUnmarked(row, l, il - 1, outlineColor);
        if (fill) canvas.FillRowUnmarked(row, il, ir, canvas.brushColor);
        canvas.FillRowUnmarked(row, ir + 1, r, outlineColor);
      }
      filled.Add(canvas, row, l, r);
    }
    above = here;
    pl = l;
    pr = r;
    here = below;
    l = nl;
    r = nr;
  }
  filled.Mark(canvas);
}

void ShowBitmapFile(Surface& s, const std::string& path, int x, int y, bool centred) {
  if (!FileExists(path)) return;
  const Image image = LoadBitmapFile(path);
  if (centred) {
    x = (s.MaxX() - image.width) / 2;
    y = (s.MaxY() - image.height) / 2;
  }
  Canvas& canvas = s.canvas;
  const long long c0 = std::max<long long>(0, x), r0 = std::max<long long>(0, y);
  const long long c1 = std::min<long long>(canvas.width, static_cast<long long>(x) + image.width);
  const long long r1 = std::min<long long>(canvas.height, static_cast<long long>(y) + image.height);
  if (c0 >= c1 || r0 >= r1) return;
  for (long long row = r0; row < r1; ++row) {
    const Color* src = image.pixels.data() + (row - y) * image.width + (c0 - x);
    Color* dst = canvas.pixels.data() + row * canvas.width + c0;
    std::copy(src, src + (c1 - c0), dst);
  }
  canvas.MarkDirty(static_cast<int>(c0), static_cast<int>(r0), static_cast<int>(c1),
                   static_cast<int>(r1));
}

}  // namespace kernel
