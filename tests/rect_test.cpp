// The rectangle every layer clips, hit-tests and joins with: half-open, and a width or
// height of 0 or below holds no pixel, whatever its corner.
#include "base/rect.h"

#include <gtest/gtest.h>

#include <string>

namespace kernel {
namespace {

std::string Show(const Rect& r) {
  return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
         std::to_string(r.h) + "}";
}

// Pixel by pixel over a field that holds every case below: what the operations must agree
// with, counted without them.
bool Holds(const Rect& r, int px, int py) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (x == px && y == py) return true;
  return false;
}

TEST(Rect, PointsOnTheLeftAndTopEdgesAreInsideThoseOnTheRightAndBottomAreNot) {
  struct Case {
    Rect r;
    int x, y;
    bool inside;
  } const cases[] = {
      {{2, 3, 4, 5}, 2, 3, true},    // top-left corner
      {{2, 3, 4, 5}, 5, 7, true},    // last column, last row
      {{2, 3, 4, 5}, 6, 3, false},   // right edge
      {{2, 3, 4, 5}, 2, 8, false},   // bottom edge
      {{2, 3, 4, 5}, 1, 4, false},   // left of it
      {{2, 3, 4, 5}, 3, 2, false},   // above it
      {{-4, -4, 2, 2}, -3, -3, true},  // negative corner
      {{0, 0, 1, 1}, 0, 0, true},    // one pixel
      {{0, 0, 0, 5}, 0, 0, false},   // no width
      {{0, 0, 5, 0}, 0, 0, false},   // no height
      {{5, 5, -3, 2}, 3, 5, false},  // negative width: not the pixels left of x
      {{5, 5, 2, -3}, 5, 3, false},  // negative height
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.Contains(c.x, c.y), c.inside) << Show(c.r) << " (" << c.x << "," << c.y << ")";
    EXPECT_EQ(c.r.Empty(), c.r.w <= 0 || c.r.h <= 0) << Show(c.r);
  }
}

TEST(Rect, IntersectUnionOverlapAndContainAgreeWithThePixelsTheyHold) {
  struct Case {
    Rect a, b;
    Rect both, box;  // the intersection and the union
    bool aHoldsB;
  } const cases[] = {
      {{0, 0, 4, 4}, {2, 2, 4, 4}, {2, 2, 2, 2}, {0, 0, 6, 6}, false},  // overlapping corners
      {{0, 0, 4, 4}, {4, 0, 3, 4}, {}, {0, 0, 7, 4}, false},            // touching side by side
      {{0, 0, 4, 4}, {0, 4, 4, 1}, {}, {0, 0, 4, 5}, false},            // touching above and below
      {{0, 0, 4, 4}, {4, 4, 1, 1}, {}, {0, 0, 5, 5}, false},            // touching at a corner
      {{0, 0, 8, 8}, {2, 3, 1, 2}, {2, 3, 1, 2}, {0, 0, 8, 8}, true},   // one inside the other
      {{0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}, true},   // equal
      {{0, 0, 8, 8}, {6, 6, 4, 4}, {6, 6, 2, 2}, {0, 0, 10, 10}, false},  // reaching out
      {{-3, -2, 4, 4}, {0, 0, 5, 5}, {0, 0, 1, 2}, {-3, -2, 8, 7}, false},  // negative corner
      {{1, 1, 3, 3}, {2, 2, 0, 0}, {}, {1, 1, 3, 3}, true},   // empty, inside: adds nothing
      {{1, 1, 3, 3}, {9, 9, 0, 4}, {}, {1, 1, 3, 3}, true},   // empty, far away: adds nothing
      {{1, 1, 3, 3}, {3, 3, -2, -2}, {}, {1, 1, 3, 3}, true},  // negative size: empty
      {{5, 5, -2, 3}, {0, 0, 9, 9}, {}, {0, 0, 9, 9}, false},  // negative width on the left
      {{}, {}, {}, {}, true},                                  // both empty
  };
  for (const Case& c : cases) {
    const std::string what = Show(c.a) + " " + Show(c.b);
    EXPECT_EQ(Intersect(c.a, c.b), c.both) << what;
    EXPECT_EQ(Intersect(c.b, c.a), c.both) << what;
    EXPECT_EQ(Union(c.a, c.b), c.box) << what;
    EXPECT_EQ(Union(c.b, c.a), c.box) << what;
    EXPECT_EQ(c.a.Contains(c.b), c.aHoldsB) << what;
    EXPECT_EQ(Overlap(c.a, c.b), !c.both.Empty()) << what;
    EXPECT_EQ(Intersect(c.a, c.b).Area(), c.both.Area()) << what;
    // Every pixel of the field: in the intersection exactly when in both, and in the union
    // whenever in either.
    for (int y = -6; y < 12; ++y) {
      for (int x = -6; x < 12; ++x) {
        const bool inA = Holds(c.a, x, y), inB = Holds(c.b, x, y);
        EXPECT_EQ(c.a.Contains(x, y), inA) << Show(c.a) << " (" << x << "," << y << ")";
        EXPECT_EQ(Intersect(c.a, c.b).Contains(x, y), inA && inB) << what << " (" << x << "," << y << ")";
        if (inA || inB) {
          EXPECT_TRUE(Union(c.a, c.b).Contains(x, y)) << what << " (" << x << "," << y << ")";
        }
        if (inB && !inA) {
          EXPECT_FALSE(c.aHoldsB) << what;
        }
      }
    }
  }
}

TEST(Rect, EqualMeansTheSameCornerAndSizeAndAreaCountsPixels) {
  EXPECT_EQ((Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  const Rect others[] = {{0, 2, 3, 4}, {1, 0, 3, 4}, {1, 2, 0, 4}, {1, 2, 3, 0}};
  for (const Rect& o : others) EXPECT_NE((Rect{1, 2, 3, 4}), o) << Show(o);
  // Equality is of the four numbers: the dialog and the notices compare rectangles as laid
  // out, where an empty box's place still says where it was.
  EXPECT_NE((Rect{0, 0, 0, 0}), (Rect{3, 3, 0, 0}));
  EXPECT_EQ((Rect{1, 2, 3, 4}).Area(), 12);
  EXPECT_EQ((Rect{0, 0, -3, -4}).Area(), 0);  // not 12
  EXPECT_EQ((Rect{0, 0, 46341, 46341}).Area(), 2147488281LL);  // beyond int
  EXPECT_EQ(Rect::FromEdges(2, 3, 7, 5), (Rect{2, 3, 5, 2}));
  EXPECT_EQ((Rect{2, 3, 5, 2}).Right(), 7);
  EXPECT_EQ((Rect{2, 3, 5, 2}).Bottom(), 5);
}

}  // namespace
}  // namespace kernel
