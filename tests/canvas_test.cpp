#include "kernel/drawing/canvas.h"

#include <climits>
#include <iterator>

#include <gtest/gtest.h>

namespace kernel {
namespace {

TEST(Canvas, ClipsAndTracksTheChangedRectangle) {
  Canvas c;
  c.Resize(10, 8, MakeColor(1, 2, 3));
  EXPECT_EQ(c.GetPixel(9, 7), MakeColor(1, 2, 3));
  c.TakeDirty();
  c.SetPixel(-1, 0, 5);
  c.SetPixel(10, 0, 5);
  EXPECT_TRUE(c.TakeDirty().Empty());
  EXPECT_EQ(c.GetPixel(-1, 0), 0u);
  c.FillRect(-5, 2, 3, 4, 7);  // columns 0..2, rows 2..3
  c.SetPixel(8, 6, 9);
  Rect d = c.TakeDirty();
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 2);
  EXPECT_EQ(d.w, 9);
  EXPECT_EQ(d.h, 5);
  EXPECT_EQ(c.GetPixel(2, 3), 7u);
  EXPECT_EQ(c.GetPixel(3, 3), MakeColor(1, 2, 3));

  // A row filled unmarked: clipped on every side, and nothing to present until marked.
  c.TakeDirty();
  c.FillRowUnmarked(5, -3, 2, 6);
  c.FillRowUnmarked(6, 8, LLONG_MAX, 6);
  c.FillRowUnmarked(-1, 0, 9, 6);
  c.FillRowUnmarked(8, 0, 9, 6);
  c.FillRowUnmarked(4, 5, 4, 6);
  EXPECT_TRUE(c.TakeDirty().Empty());
  EXPECT_EQ(c.GetPixel(0, 5), 6u);
  EXPECT_EQ(c.GetPixel(2, 5), 6u);
  EXPECT_EQ(c.GetPixel(3, 5), MakeColor(1, 2, 3));
  EXPECT_EQ(c.GetPixel(8, 6), 6u);
  EXPECT_EQ(c.GetPixel(9, 6), 6u);
  EXPECT_EQ(c.GetPixel(7, 6), MakeColor(1, 2, 3));
  EXPECT_EQ(c.GetPixel(4, 4), MakeColor(1, 2, 3));
  EXPECT_EQ(c.GetPixel(5, 4), MakeColor(1, 2, 3));
}

TEST(Canvas, ResizeKeepsTheOverlap) {
  Canvas c;
  c.Resize(4, 4, 0);
  c.SetPixel(3, 3, 42);
  c.Resize(6, 2, 9);
  EXPECT_EQ(c.GetPixel(3, 1), 0u);
  EXPECT_EQ(c.GetPixel(5, 1), 9u);
  c.Resize(6, 5, 9);
  EXPECT_EQ(c.GetPixel(3, 3), 9u);
}

// A canvas that shrinks keeps its storage, and later sizes that fit move their rows within
// it: narrower rows towards the front, wider ones towards the back. Every pixel is painted
// with its own value before each resize, so a row moved to the wrong place or clobbered by
// the one after it shows.
TEST(Canvas, ResizeWithinItsStorageKeepsTheOverlap) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{8, 6}, {5, 6}, {7, 3}, {3, 9}, {8, 2}, {0, 0}, {4, 4}, {8, 6}, {1, 7}, {9, 5}};
  Canvas c;
  int oldW = 0, oldH = 0;
  for (int step = 0; step < static_cast<int>(std::size(sizes)); ++step) {
    for (int y = 0; y < oldH; ++y)
      for (int x = 0; x < oldW; ++x) c.SetPixel(x, y, static_cast<Color>(1 + x + 16 * y + 256 * step));
    const Color fill = 0xABCDEF00u + static_cast<Color>(step);
    const auto [w, h] = sizes[step];
    c.Resize(w, h, fill);
    ASSERT_EQ(c.width, w);
    ASSERT_EQ(c.height, h);
    ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Color want = x < oldW && y < oldH ? static_cast<Color>(1 + x + 16 * y + 256 * step) : fill;
        ASSERT_EQ(c.GetPixel(x, y), want) << "size " << w << " x " << h << ", pixel " << x << "," << y;
      }
    }
    oldW = w;
    oldH = h;
  }
}

}  // namespace
}  // namespace kernel
