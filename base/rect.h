// A pixel rectangle and what the layers above do with them: hit tests, clipping, bounding
// boxes. One type for the canvas, the presents, the notices, the dialog, the films and the
// plot, so each rule is written once.
#pragma once

#include <algorithm>

namespace kernel {

// Half-open: columns x .. x+w-1, rows y .. y+h-1. A width or height of 0 or below holds no
// pixel.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;

  // From the edges; right and bottom excluded.
  static constexpr Rect FromEdges(int left, int top, int right, int bottom) {
    return {left, top, right - left, bottom - top};
  }
  constexpr int Right() const { return x + w; }
  constexpr int Bottom() const { return y + h; }
  constexpr bool Empty() const { return w <= 0 || h <= 0; }
  constexpr long long Area() const { return Empty() ? 0 : static_cast<long long>(w) * h; }
  constexpr bool Contains(int px, int py) const {
    return px >= x && py >= y && px < Right() && py < Bottom();
  }
  // Every pixel of `inner` is one of these; an empty one is in every rectangle.
  constexpr bool Contains(const Rect& inner) const {
    return inner.Empty() || (inner.x >= x && inner.y >= y && inner.Right() <= Right() &&
                             inner.Bottom() <= Bottom());
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The pixels both hold; {} when there are none.
constexpr Rect Intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.Right(), b.Right()), y1 = std::min(a.Bottom(), b.Bottom());
  if (x0 >= x1 || y0 >= y1) return {};
  return Rect::FromEdges(x0, y0, x1, y1);
}

constexpr bool Overlap(const Rect& a, const Rect& b) { return !Intersect(a, b).Empty(); }

// The smallest rectangle holding both; an empty one adds nothing.
constexpr Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b.Empty() ? Rect{} : b;
  if (b.Empty()) return a;
  return Rect::FromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.Right(), b.Right()),
                         std::max(a.Bottom(), b.Bottom()));
}

}  // namespace kernel
