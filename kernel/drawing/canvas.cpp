#include "kernel/drawing/canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kernel {

namespace {

// Fills n pixels by doubling copies of the first: a handful of block copies instead of a
// store per pixel, which costs most where every store is checked (the sanitizer builds).
void FillPixels(Color* to, std::size_t n, Color c) {
  // A short run is quicker stored directly than by a few small copies.
  constexpr std::size_t kShort = 32;
  if (n > kShort && c == (c & 0xFFu) * 0x01010101u) {
    // Four equal bytes (black, the background): one memset.
    std::memset(to, static_cast<int>(c & 0xFFu), n * sizeof(Color));
    return;
  }
  // Two pixels a store: half the checks in the sanitizer builds.
  const std::size_t first = std::min(n, kShort);
  const std::uint64_t two = static_cast<std::uint64_t>(c) << 32 | c;
  std::size_t i = 0;
  for (; i + 2 <= first; i += 2) std::memcpy(to + i, &two, sizeof two);
  if (i < first) to[i] = c;
  for (std::size_t done = first; done < n;) {
    const std::size_t k = std::min(done, n - done);
    std::memcpy(to + done, to, k * sizeof(Color));
    done += k;
  }
}

}  // namespace

void Canvas::Resize(int w, int h, Color fill) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == width && h == height) return;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const int cw = std::min(w, width), ch = std::min(h, height);
  // Fresh memory of a window's or a dialog's size is mapped and cleared page by page: within
  // storage large enough, the kept rows move instead. Narrower rows move towards the front,
  // top row first; wider ones towards the back, bottom row first.
  pixels.reserve(n);
  const auto row = [this, w](int y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * w; };
  const std::size_t keep = static_cast<std::size_t>(cw) * sizeof(Color);
  if (w <= width) {
    for (int y = 1; y < ch; ++y)
      std::memmove(row(y), pixels.data() + static_cast<std::ptrdiff_t>(y) * width, keep);
    pixels.resize(n);
  } else {
    pixels.resize(std::max(n, pixels.size()));
    for (int y = ch - 1; y >= 0; --y) {
      std::memmove(row(y), pixels.data() + static_cast<std::ptrdiff_t>(y) * width, keep);
      FillPixels(row(y) + cw, static_cast<std::size_t>(w - cw), fill);
    }
    pixels.resize(n);
  }
  // New rows: the first filled, the others copies of it.
  if (ch < h && w > 0) {
    FillPixels(row(ch), static_cast<std::size_t>(w), fill);
    for (int y = ch + 1; y < h; ++y) std::memcpy(row(y), row(ch), static_cast<std::size_t>(w) * sizeof(Color));
  }
  width = w;
  height = h;
  TakeDirty();
  MarkAllDirty();
}

void Canvas::SetPixel(int x, int y, Color c) noexcept {
  if (!Contains(x, y)) return;
  pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
  MarkDirty(x, y, x + 1, y + 1);
}

void Canvas::CopyFrom(const Canvas& src, int x, int y) {
  const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + src.width, width);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + src.height, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (long long row = y0; row < y1; ++row) {
    const Color* from = src.pixels.data() + (row - y) * src.width + (x0 - x);
    Color* to = pixels.data() + row * width + x0;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Color);
    if (&src == this) std::memmove(to, from, bytes);
    else std::memcpy(to, from, bytes);
  }
  MarkDirty(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

Color Canvas::GetPixel(int x, int y) const {
  if (!Contains(x, y)) return 0;
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, Color c) noexcept {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  if (x0 >= x1 || y0 >= y1) return;
  // The first row pixel by pixel, the others as copies of it.
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  Color* first = pixels.data() + static_cast<std::ptrdiff_t>(y0) * width + x0;
  FillPixels(first, n, c);
  for (int y = y0 + 1; y < y1; ++y)
    std::memcpy(first + static_cast<std::ptrdiff_t>(y - y0) * width, first, n * sizeof(Color));
  MarkDirty(x0, y0, x1, y1);
}

void Canvas::FillRowUnmarked(long long y, long long x0, long long x1, Color c) noexcept {
  if (y < 0 || y >= height) return;
  x0 = std::max<long long>(x0, 0);
  x1 = std::min<long long>(x1, static_cast<long long>(width) - 1);
  if (x0 > x1) return;
  FillPixels(pixels.data() + y * width + x0, static_cast<std::size_t>(x1 - x0 + 1), c);
}

namespace {

// Two changes join when their union wastes no more than this many unchanged pixels: each
// rectangle presented has a fixed cost about that of copying so many pixels.
constexpr long long kJoinSlack = 1024;

// Adds the change r to a list of at most kMaxDirtyRects rectangles.
void MarkInList(const Rect& r, std::array<Rect, Canvas::kMaxDirtyRects>& rects,
                std::array<long long, Canvas::kMaxDirtyRects>& marked, int& count, int& last) {
  // Most marks fall inside or beside the rectangle marked last (a run of pixels, the
  // rows of a fill): try it first.
  if (count > 0) {
    if (rects[last].Contains(r)) return;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < count; ++i) {
        if ((pass == 0) != (i == last)) continue;
        const Rect u = Union(rects[i], r);
        if (pass == 1 && rects[i].Contains(r)) {
          last = i;
          return;
        }
        if (u.Area() <= marked[i] + r.Area() + kJoinSlack) {
          rects[i] = u;
          marked[i] = std::min(marked[i] + r.Area(), u.Area());
          last = i;
          return;
        }
      }
    }
  }
  if (count < Canvas::kMaxDirtyRects) {
    rects[count] = r;
    marked[count] = r.Area();
    last = count++;
    return;
  }
  // The list is full: the change joins the rectangle that grows least.
  int best = 0;
  long long bestGrowth = -1;
  for (int i = 0; i < count; ++i) {
    const long long growth = Union(rects[i], r).Area() - rects[i].Area();
    if (bestGrowth < 0 || growth < bestGrowth) {
      best = i;
      bestGrowth = growth;
    }
  }
  rects[best] = Union(rects[best], r);
  marked[best] = std::min(marked[best] + r.Area(), rects[best].Area());
  last = best;
}

}  // namespace

void Canvas::MarkDirty(int x0, int y0, int x1, int y1) noexcept {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  if (x0 >= x1 || y0 >= y1) return;
  const Rect r{x0, y0, x1 - x0, y1 - y0};
  dirty = Union(dirty, r);

  if (watched) MarkInList(r, watchRects, watchMarked, watchCount, watchLast);
  MarkInList(r, dirtyRects, dirtyMarked, dirtyCount, dirtyLast);
}

Rect Canvas::TakeDirty() {
  Rect r = dirty;
  dirty = {};
  dirtyCount = 0;
  dirtyLast = 0;
  return r;
}

std::vector<Rect> Canvas::TakeDirtyRects() {
  std::vector<Rect> list;
  TakeDirtyRects(list);
  return list;
}

void Canvas::TakeDirtyRects(std::vector<Rect>& list) {
  list.clear();
  if (dirty.Empty()) return;
  long long covered = 0;
  for (int i = 0; i < dirtyCount; ++i) covered += dirtyRects[i].Area();
  if (covered >= dirty.Area()) list.push_back(dirty);
  else list.assign(dirtyRects.begin(), dirtyRects.begin() + dirtyCount);
  TakeDirty();
}

void Canvas::TakeWatchedRects(std::vector<Rect>& list) {
  list.assign(watchRects.begin(), watchRects.begin() + watchCount);
  watchCount = 0;
  watchLast = 0;
}

}  // namespace kernel
