#include "kernel/drawing/canvas.h"

#include <climits>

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
  c.HorizontalSpan(1, INT_MAX, 7, 4);  // must not overflow
  EXPECT_EQ(c.GetPixel(9, 1), 4u);
  EXPECT_EQ(c.GetPixel(6, 1), MakeColor(1, 2, 3));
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

}  // namespace
}  // namespace kernel
