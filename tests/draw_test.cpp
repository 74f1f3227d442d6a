/*
 * Draws lines, bars, polygons, ellipses and bitmaps on a small canvas in memory and compares the
 * exact set of pixels that changed. The fixture sets up a white canvas of 40 x 30 with a palette;
 * a test picks fill and outline by palette index, draws, and reads the result back as a set of
 * points. Between two drawings it wipes the pixels, while colours and pen carry over. A second
 * fixture adds a temporary folder for bitmap files. Coordinates near the limits of int check that
 * clipping neither overflows nor walks endless distances.
 */
#include "kernel/drawing/draw.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"

namespace kernel {
namespace {

constexpr Color kWhite = MakeColor(255, 255, 255);
using PixelSet = std::set<std::pair<int, int>>;

class DrawTest : public ::testing::Test {
 protected:
  // The caption and the intro picture's name belong to the window; the rest is the surface's.
  Kernel kern;
  Surface& surface = kern.surface;
  // A shortcut into kern. The references have to follow kern in this order, as members are
  // initialised in the order of their declaration.
  PaletteState& paletteState = surface.palette;

  void SetUp() override {
    surface.canvas.Resize(40, 30, kWhite);
    surface.ScreenWidth = 40;
    surface.ScreenHeight = 30;
    InitPalette(surface);
    // Makes sure that the corner is white whatever InitPalette did there, so that NotWhite starts
    // out empty.
    surface.canvas.SetPixel(0, 0, kWhite);
  }
  // Finds pixels by colour value, so two palette entries of the same colour could not be told
  // apart. It searches the whole canvas, not just the part that ScreenWidth and ScreenHeight name.
  PixelSet Where(Color c) {
    PixelSet s;
    const Canvas& cv = surface.canvas;
    for (int y = 0; y < cv.height; ++y)
      for (int x = 0; x < cv.width; ++x)
        if (cv.GetPixel(x, y) == c) s.insert({x, y});
    return s;
  }
  // Drawing in white is invisible to this, so the tests draw in other colours.
  PixelSet NotWhite() {
    PixelSet s;
    const Canvas& cv = surface.canvas;
    for (int y = 0; y < cv.height; ++y)
      for (int x = 0; x < cv.width; ++x)
        if (cv.GetPixel(x, y) != kWhite) s.insert({x, y});
    return s;
  }
  static PixelSet Box(int x0, int y0, int x1, int y1) {  // inclusive
    PixelSet s;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
  }
  // Wipes the pixels only; the fill and outline chosen by SetFillColor stay in force for the next
  // drawing.
  void Clear() { surface.canvas.FillRect(0, 0, 40, 30, kWhite); }
};

TEST_F(DrawTest, LineIncludesItsStartAndStopsBeforeItsEndInEveryOctant) {
  const int cx = 20, cy = 15;
  // The eight octants, the four axes, the four diagonals and two lines of one step. From the
  // centre (20, 15) none of them leaves the canvas, so clipping cannot change the number of
  // pixels.
  const int ends[][2] = {{10, 3}, {3, 10}, {-3, 10}, {-10, 3}, {-10, -3}, {-3, -10},
                         {3, -10}, {10, -3}, {10, 0}, {0, 10}, {-10, 0}, {0, -10},
                         {7, 7},  {-7, 7},  {-7, -7}, {7, -7}, {1, 0}, {1, 1}};
  for (const auto& e : ends) {
    Clear();
    DrawLine(surface, cx, cy, cx + e[0], cy + e[1], 4);
    const PixelSet drawn = Where(paletteState.Palette[4]);
    // One pixel per step along the longer axis: towards (10, 3) the line has 10 pixels, x from 20
    // to 29, and the end at x = 30 is left out.
    const int steps = std::max(std::abs(e[0]), std::abs(e[1]));
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(steps)) << e[0] << "," << e[1];
    EXPECT_TRUE(drawn.count({cx, cy})) << e[0] << "," << e[1];
    EXPECT_FALSE(drawn.count({cx + e[0], cy + e[1]})) << e[0] << "," << e[1];
    // Every pixel lies within half a pixel of the ideal line along the minor axis.
    for (auto [x, y] : drawn) {
      // The position along the longer axis, whose length is never 0 as no end equals the start. On
      // that axis the ideal point and the pixel agree, so the sum below is the distance on the
      // other one. For (10, 3) and x = 25, t is 0.5 and the ideal y 16.5, so 16 and 17 are both
      // allowed.
      const double t = std::abs(e[0]) >= std::abs(e[1]) ? double(x - cx) / e[0] : double(y - cy) / e[1];
      EXPECT_GE(t, 0.0);
      EXPECT_LT(t, 1.0);
      const double ix = cx + t * e[0], iy = cy + t * e[1];
      EXPECT_LE(std::abs(ix - x) + std::abs(iy - y), 0.5 + 1e-9) << x << "," << y;
    }
  }
  Clear();
  // A line of length 0 has no pixel, since its start is also the excluded end, but it still sets
  // the pen colour.
  DrawLine(surface, 5, 5, 5, 5, 4);
  EXPECT_TRUE(NotWhite().empty());
  EXPECT_EQ(surface.canvas.penColor, paletteState.Palette[4]);
}

TEST_F(DrawTest, FarAwayLinesAreClippedNotWalked) {
  // The ends are 4000000000 apart, more than an int holds, so even the difference needs a wider
  // type. Of all that length just the 40 pixels of row 5 are visible.
  DrawLine(surface, -2000000000, 5, 2000000000, 5, 1);
  EXPECT_EQ(Where(paletteState.Palette[1]), Box(0, 5, 39, 5));
  Clear();
  DrawLine(surface, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1);
  PixelSet diagonal;
  for (int i = 0; i < 30; ++i) diagonal.insert({i, i});
  EXPECT_EQ(NotWhite(), diagonal);
  Clear();
  // Lies wholly to the right of the canvas, so nothing may be drawn.
  DrawLine(surface, INT_MAX, INT_MIN, INT_MAX - 5, INT_MAX, 1);
  EXPECT_TRUE(NotWhite().empty());
}

TEST_F(DrawTest, FillBarCoverageAndOutline) {
  // The second index is the fill, the third the outline; when they are equal the bar has no
  // outline. From (2, 3) with width 5 and height 4 it then covers x 2 to 6 and y 3 to 6.
  SetFillColor(surface, 255, 2, 2);  // no outline
  FillBar(surface, 2, 3, 5, 4);
  EXPECT_EQ(NotWhite(), Box(2, 3, 6, 6));
  EXPECT_EQ(Where(paletteState.Palette[2]), Box(2, 3, 6, 6));

  Clear();
  SetFillColor(surface, 255, 2, 4);  // green fill, red outline
  FillBar(surface, 2, 3, 5, 4);
  // With an outline the shape is one pixel wider and higher: the ring runs from (2, 3) to (7, 7),
  // and the fill keeps the 4 x 3 pixels inside it.
  PixelSet ring = Box(2, 3, 7, 7);
  for (const auto& p : Box(3, 4, 6, 6)) ring.erase(p);
  EXPECT_EQ(Where(paletteState.Palette[4]), ring);
  EXPECT_EQ(Where(paletteState.Palette[2]), Box(3, 4, 6, 6));

  Clear();
  // The left and the right side fall on the same column x = 10, and height 4 gives the rows 3 to
  // 7. Without an outline, as below, nothing is left to draw.
  FillBar(surface, 10, 3, 0, 4);  // width 0: only the two coinciding verticals
  EXPECT_EQ(NotWhite(), Box(10, 3, 10, 7));
  Clear();
  SetFillColor(surface, 255, 2, 2);
  FillBar(surface, 10, 3, 0, 4);
  EXPECT_TRUE(NotWhite().empty());

  SetFillColor(surface, 255, 0, 0);
  FillBar(surface, 0, 0, surface.MaxX() + 1, surface.MaxY() + 1);
  EXPECT_EQ(Where(0).size(), 40u * 30u);

  Clear();
  SetFillColor(surface, 255, 2, 4);
  // Position plus size exceeds int here, and a sum that wrapped to a negative number could put the
  // bar on the canvas. The second bar runs from -5 to 2147483642, so its outline lies outside on
  // every side.
  FillBar(surface, INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX);
  FillBar(surface, -5, -5, INT_MAX, INT_MAX);  // covers everything, outline off the surface
  EXPECT_EQ(Where(paletteState.Palette[4]), (PixelSet{}));
  EXPECT_EQ(Where(paletteState.Palette[2]).size(), 40u * 30u);
}

TEST_F(DrawTest, PolygonFillsPixelCentresAndSharedEdgesDoNotOverlap) {
  SetFillColor(surface, 255, 2, 2);
  // The right and the bottom edge are left out: corners at 2 and 8 fill x 2 to 7, corners at 2 and
  // 6 fill y 2 to 5. Neighbouring polygons can therefore share an edge.
  const Point square[] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}};
  FillPolygon(surface, 4, square);
  EXPECT_EQ(NotWhite(), Box(2, 2, 7, 5));

  // Two triangles splitting a square along its diagonal cover it exactly once.
  const Point a[] = {{10, 10}, {30, 10}, {30, 25}};
  const Point b[] = {{10, 10}, {30, 25}, {10, 25}};
  Clear();
  FillPolygon(surface, 3, a);
  const PixelSet first = NotWhite();
  Clear();
  FillPolygon(surface, 3, b);
  const PixelSet second = NotWhite();
  PixelSet both;
  // A pixel on the common diagonal may belong to one triangle only, and the union checked below
  // shows that no gap remains either.
  for (const auto& p : first) EXPECT_FALSE(second.count(p)) << p.first << "," << p.second;
  both.insert(first.begin(), first.end());
  both.insert(second.begin(), second.end());
  EXPECT_EQ(both, Box(10, 10, 29, 24));
}

TEST_F(DrawTest, PolygonOddCasesNeitherCrashNorOverdraw) {
  SetFillColor(surface, 255, 2, 2);
  // Three points on one line enclose no area. The calls after it pass too few points or no array
  // at all, and must return without drawing.
  const Point line[] = {{1, 1}, {10, 10}, {20, 20}};
  FillPolygon(surface, 3, line);
  FillPolygon(surface, 2, line);
  FillPolygon(surface, 0, nullptr);
  FillPolygon(surface, 3, nullptr);
  EXPECT_TRUE(NotWhite().empty());

  // A bow tie: even-odd leaves the crossing's two halves filled, nothing outside.
  const Point bow[] = {{0, 0}, {20, 20}, {20, 0}, {0, 20}};
  FillPolygon(surface, 4, bow);
  const PixelSet filled = NotWhite();
  EXPECT_TRUE(filled.count({2, 10}));
  EXPECT_TRUE(filled.count({18, 10}));
  EXPECT_FALSE(filled.count({10, 2}));
  EXPECT_FALSE(filled.count({10, 18}));

  Clear();
  // The canvas lies deep inside this triangle, so every pixel is filled. Products of such
  // coordinates go far beyond 32 bits.
  const Point huge[] = {{-1000000000, -1000000000}, {1000000000, -1000000000}, {0, 1000000000}};
  FillPolygon(surface, 3, huge);
  EXPECT_EQ(NotWhite().size(), 40u * 30u);
}

TEST_F(DrawTest, DiscExtentAndOneColourWhenFillAndOutlineAgree) {
  SetFillColor(surface, 255, 14, 14);
  // The arguments are centre and radii. The box is 10 pixels wide and high, x 15 to 24 and y 10 to
  // 19, so mirrored pixels add up to 39 and 29.
  DrawEllipse(surface, 20, 15, 5, 5);
  const PixelSet disc = NotWhite();
  EXPECT_EQ(Where(paletteState.Palette[14]), disc);
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (auto [x, y] : disc) {
    minX = std::min(minX, x); maxX = std::max(maxX, x);
    minY = std::min(minY, y); maxY = std::max(maxY, y);
    // symmetric about the centre of the box
    EXPECT_TRUE(disc.count({39 - x, y}));
    EXPECT_TRUE(disc.count({x, 29 - y}));
  }
  EXPECT_EQ(minX, 15);
  EXPECT_EQ(maxX, 24);
  EXPECT_EQ(minY, 10);
  EXPECT_EQ(maxY, 19);
  EXPECT_TRUE(disc.count({20, 15}));
  EXPECT_FALSE(disc.count({15, 10}));  // corners stay out
}

TEST_F(DrawTest, EllipseOutlineIsTheBorderOfTheFill) {
  SetFillColor(surface, 255, 14, 4);
  // The shape lies fully on the canvas. If it were cut off at the edge, fill pixels there would
  // lack a neighbour and the test below would not hold.
  DrawEllipse(surface, 20, 15, 12, 6);
  const PixelSet outline = Where(paletteState.Palette[4]);
  const PixelSet inside = Where(paletteState.Palette[14]);
  ASSERT_FALSE(outline.empty());
  ASSERT_FALSE(inside.empty());
  PixelSet all = outline;
  all.insert(inside.begin(), inside.end());
  EXPECT_EQ(NotWhite(), all);
  for (auto [x, y] : inside) {
    // fill pixels have no neighbour outside the shape
    EXPECT_TRUE(all.count({x - 1, y}) && all.count({x + 1, y}) && all.count({x, y - 1}) &&
                all.count({x, y + 1}));
  }
  // An outline pixel lacks at least one of its four direct neighbours. Together with the loop
  // above this makes the outline one pixel thin and free of gaps.
  for (auto [x, y] : outline) {
    EXPECT_FALSE(all.count({x - 1, y}) && all.count({x + 1, y}) && all.count({x, y - 1}) &&
                 all.count({x, y + 1}))
        << x << "," << y;
  }
}

TEST_F(DrawTest, EllipseDegenerateAndHuge) {
  SetFillColor(surface, 255, 14, 4);
  // A radius of 0 or less in either direction draws nothing, not even an outline. Radius 1 is the
  // smallest shape, a block of 2 x 2 pixels.
  DrawEllipse(surface, 20, 15, 0, 0);
  DrawEllipse(surface, 20, 15, 0, 5);
  DrawEllipse(surface, 20, 15, -3, -3);
  EXPECT_TRUE(NotWhite().empty());
  DrawEllipse(surface, 20, 15, 1, 1);
  EXPECT_EQ(NotWhite(), Box(19, 14, 20, 15));
  Clear();
  // Centre plus radius exceeds int here. The canvas is then all inside, and the outline is nowhere
  // to be seen.
  DrawEllipse(surface, 20, 15, INT_MAX, INT_MAX);
  EXPECT_EQ(Where(paletteState.Palette[14]).size(), 40u * 30u);
  Clear();
  // The lower end is INT_MIN + INT_MAX = -1, one row above the canvas.
  DrawEllipse(surface, INT_MAX, INT_MIN, INT_MAX, INT_MAX);  // box ends just above the surface
  EXPECT_TRUE(NotWhite().empty());
}

TEST_F(DrawTest, ClearScreenCoversTheScreenSizeAndEmptiesTheCaption) {
  // The screen is made smaller than the canvas, so that clearing all of the canvas by mistake
  // would be seen: columns from 30 and rows from 20 must stay as they were painted.
  surface.ScreenWidth = 30;
  surface.ScreenHeight = 20;
  kern.CaptionText = "x";
  surface.canvas.FillRect(0, 0, 40, 30, 0);
  ClearScreen(kern);
  EXPECT_EQ(Where(kWhite), Box(0, 0, 29, 19));
  EXPECT_TRUE(kern.CaptionText.empty());
}

TEST_F(DrawTest, PenAndBrushLeftByEachOperation) {
  const Color pen0 = MakeColor(1, 2, 3);
  const Color brush0 = MakeColor(4, 5, 6);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. That is why
    // the triangle they use is static.
    void (*op)(Kernel&);
    int fillIndex, outlineIndex;
    int penIndexAfter;  // -1: unchanged
  };
  static const Point tri[] = {{1, 1}, {9, 1}, {5, 8}};
  // The pen changes in two operations only: a line leaves its own colour and an outlined bar the
  // outline's. The others have to put back what they found, and so does a bitmap call whose file
  // is missing.
  const Case cases[] = {
      {"ClearScreen", [](Kernel& k) { ClearScreen(k); }, 2, 4, -1},
      {"DrawLine", [](Kernel& k) { DrawLine(k.surface, 1, 1, 9, 9, 13); }, 2, 4, 13},
      {"FillBar outlined", [](Kernel& k) { FillBar(k.surface, 1, 1, 5, 5); }, 2, 4, 4},
      {"FillBar plain", [](Kernel& k) { FillBar(k.surface, 1, 1, 5, 5); }, 2, 2, -1},
      {"FillPolygon outlined", [](Kernel& k) { FillPolygon(k.surface, 3, tri); }, 2, 4, -1},
      {"FillPolygon plain", [](Kernel& k) { FillPolygon(k.surface, 3, tri); }, 2, 2, -1},
      {"DrawEllipse", [](Kernel& k) { DrawEllipse(k.surface, 10, 10, 4, 3); }, 2, 4, -1},
      {"ShowBitmapFile missing", [](Kernel& k) { ShowBitmapFile(k, "/nonexistent/x.bmp", 0, 0); }, 2, 4, -1},
  };
  for (const Case& c : cases) {
    SetFillColor(surface, 255, c.fillIndex, c.outlineIndex);
    Canvas& cv = surface.canvas;
    cv.penColor = pen0;
    cv.penStyle = PenStyle::Solid;
    cv.brushColor = brush0;
    cv.brushStyle = BrushStyle::Solid;
    c.op(kern);
    // The test for -1 comes first, so the palette is not indexed with a negative number.
    EXPECT_EQ(cv.penColor, c.penIndexAfter < 0 ? pen0 : paletteState.Palette[c.penIndexAfter]) << c.name;
    EXPECT_EQ(cv.penStyle, PenStyle::Solid) << c.name;
    EXPECT_EQ(cv.brushColor, brush0) << c.name;
    EXPECT_EQ(cv.brushStyle, BrushStyle::Solid) << c.name;
  }
}

class BitmapTest : public DrawTest {
 protected:
  // Overriding replaces the base version, so it has to be called explicitly to get the canvas and
  // the palette. The process number in the folder's name keeps test programs that run at the same
  // time apart.
  void SetUp() override {
    DrawTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("draw_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A w x h picture whose pixel (x, y) is MakeColor(10 * x, 10 * y, 77).
  std::string WriteBmp(const std::string& name, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    EXPECT_NE(s, nullptr);
    for (int y = 0; y < h; ++y) {
      // Rows are found through pitch, not through 3 * w, as SDL may pad them: three pixels take 9
      // bytes, and a row can be longer than that.
      auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
      for (int x = 0; x < w; ++x) {
        // The cast keeps the low byte, which matters from x = 26 on: 260 is stored as 4.
        row[3 * x] = static_cast<Uint8>(10 * x);
        row[3 * x + 1] = static_cast<Uint8>(10 * y);
        row[3 * x + 2] = 77;
      }
    }
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(BitmapTest, DrawsThePictureOpaqueAtItsPlace) {
  const std::string path = WriteBmp("draw_pic.bmp", 3, 2);
  ShowBitmapFile(kern, path, 5, 4);
  EXPECT_EQ(NotWhite(), Box(5, 4, 7, 5));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(surface.canvas.GetPixel(5 + x, 4 + y), MakeColor(10 * x, 10 * y, 77));
  Clear();
  // Two columns fall off on the left and the second row at the bottom. What remains is the
  // picture's pixel (2, 0), in the colour (20, 0, 77), at (0, 29).
  ShowBitmapFile(kern, path, -2, 29);  // clipped on two sides
  EXPECT_EQ(NotWhite(), Box(0, 29, 0, 29));
  EXPECT_EQ(surface.canvas.GetPixel(0, 29), MakeColor(20, 0, 77));
}

TEST_F(BitmapTest, TheIntroPictureIsCentredEvenWhenLargerThanTheScreen) {
  const std::string small = WriteBmp("draw_small.bmp", 3, 2);
  // The picture is recognised by its path, and the position given in the call is then ignored.
  kern.IntroBitmapFile = small;
  ShowBitmapFile(kern, small, 0, 0);
  EXPECT_EQ(NotWhite(), Box(18, 13, 20, 14));  // (39 - 3) / 2, (29 - 2) / 2

  const std::string big = WriteBmp("draw_big.bmp", 50, 40);
  kern.IntroBitmapFile = big;
  ShowBitmapFile(kern, big, 0, 0);  // x = (39 - 50) / 2 = -5, y = (29 - 40) / 2 = -5
  // Integer division rounds -11 / 2 towards zero, to -5, so the corner shows the picture's pixel
  // (5, 5). The far corner (39, 29) shows pixel (44, 34).
  EXPECT_EQ(surface.canvas.GetPixel(0, 0), MakeColor(50, 50, 77));
  EXPECT_EQ(surface.canvas.GetPixel(39, 29), MakeColor(440, 340, 77));

  Clear();
  // The intro path now names the big picture, so the small one goes where the call says.
  ShowBitmapFile(kern, small, 1, 1);  // another path is not centred
  EXPECT_EQ(NotWhite(), Box(1, 1, 3, 2));
}

TEST_F(BitmapTest, MissingFileDrawsNothingAndAFileThatIsNoBitmapThrows) {
  EXPECT_NO_THROW(ShowBitmapFile(kern, (dir_ / "absent.bmp").string(), 0, 0));
  const std::string junk = (dir_ / "draw_junk.bmp").string();
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before it is read.
  std::ofstream(junk) << "this is not a bitmap";
  try {
    ShowBitmapFile(kern, junk, 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message has to name the file, so that the user can tell which picture is damaged.
    EXPECT_NE(std::string(e.what()).find(junk), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Bitmap"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(NotWhite().empty());
}

}  // namespace
}  // namespace kernel
