/*
 * Holds a grid of pixels together with one bounding box of what has changed in it. Writers clip to
 * the surface, store the colour and then grow the box through MarkDirty; TakeDirty hands the box
 * over and starts an empty one. Rectangles are half-open, while HorizontalSpan takes inclusive
 * ends and converts them for FillRect.
 */
#include "kernel/canvas.h"

#include <algorithm>

namespace kernel {

void Canvas::Resize(int w, int h, Color fill) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // An unchanged size leaves pixels and dirty box alone; fill is not applied.
  if (w == width && h == height) return;
  std::vector<Color> next(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
  const int cw = std::min(w, width), ch = std::min(h, height);
  for (int y = 0; y < ch; ++y) {
    // Old and new rows differ in length, so each row is copied from its own offset.
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, cw,
                next.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  pixels.swap(next);
  width = w;
  height = h;
  // The old box may reach beyond a smaller surface, so it is dropped. MarkAllDirty clips to width
  // and height, which must already be the new ones.
  dirty = {};
  MarkAllDirty();
}

void Canvas::SetPixel(int x, int y, Color c) {
  if (!Contains(x, y)) return;
  pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
  MarkDirty(x, y, x + 1, y + 1);
}

Color Canvas::GetPixel(int x, int y) const {
  if (!Contains(x, y)) return 0;
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, Color c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    Color* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
    std::fill(row + x0, row + x1, c);
  }
  MarkDirty(x0, y0, x1, y1);
}

void Canvas::HorizontalSpan(int y, int x0, int x1, Color c) {
  if (y < 0 || y >= height) return;
  if (x0 > x1) std::swap(x0, x1);
  // Widen before adding one so a span ending at INT_MAX cannot overflow.
  const long long end = static_cast<long long>(x1) + 1;
  FillRect(x0, y, static_cast<int>(std::min<long long>(end, width)), y + 1, c);
}

void Canvas::MarkDirty(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  if (x0 >= x1 || y0 >= y1) return;
  // An empty box must not enter the union, or its corner would stretch the result.
  if (dirty.Empty()) {
    dirty = {x0, y0, x1 - x0, y1 - y0};
    return;
  }
  // Corners are compared, then turned back into a size: {2, 2, 3, 3} joined with pixel (10, 4)
  // gives {2, 2, 9, 3}.
  const int nx0 = std::min(dirty.x, x0), ny0 = std::min(dirty.y, y0);
  const int nx1 = std::max(dirty.x + dirty.w, x1), ny1 = std::max(dirty.y + dirty.h, y1);
  dirty = {nx0, ny0, nx1 - nx0, ny1 - ny0};
}

Rect Canvas::TakeDirty() {
  Rect r = dirty;
  dirty = {};
  return r;
}

}  // namespace kernel
