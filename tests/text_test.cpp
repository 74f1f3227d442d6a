/*
 * Draws text onto a small canvas in memory and checks measured sizes, cursor positions and the
 * exact pixels that result. The fixture gives each test a white 240 by 120 canvas, a fresh palette
 * and Courier at 10 points; a test then sets alignment, background or cursor, draws, and reads the
 * canvas back as a bounding box or a set of colours. With a filled background that box is the
 * whole text cell, without one it is only the ink. Expected positions are computed from the
 * measuring functions where they depend on the font.
 */
#include "kernel/drawing/text.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kernel/drawing/draw.h"
#include "kernel/drawing/glyphs.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"

namespace kernel {
namespace {

constexpr Color kWhite = MakeColor(255, 255, 255);

// The start values lie beyond the canvas, so the first pixel found sets all four edges; x1 stays
// -1 when nothing was found.
struct Bounds {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
  bool Empty() const { return x1 < 0; }
};

class TextTest : public ::testing::Test {
 protected:
  // The text screen's flag belongs to the window; the rest is the surface's.
  Kernel kern;
  Surface& surface = kern.surface;
  PaletteState& paletteState = surface.palette;
  TextState& textState = surface.text;

  void SetUp() override {
    surface.canvas.Resize(240, 120, kWhite);
    surface.ScreenWidth = 240;
    surface.ScreenHeight = 120;
    InitPalette(surface);
    SetTextFont(surface, "Courier", 10, 0);
    Clear();
  }
  void Clear(Color c = kWhite) { surface.canvas.FillRect(0, 0, 240, 120, c); }
  Bounds BoundsOfNot(Color background) {
    Bounds b;
    const Canvas& cv = surface.canvas;
    for (int y = 0; y < cv.height; ++y)
      for (int x = 0; x < cv.width; ++x)
        if (cv.GetPixel(x, y) != background) {
          b.x0 = std::min(b.x0, x); b.x1 = std::max(b.x1, x);
          b.y0 = std::min(b.y0, y); b.y1 = std::max(b.y1, y);
        }
    return b;
  }
  // Compared with ==, the set proves two things: no other colour was drawn, and each expected one
  // really appears.
  std::set<Color> Colours() {
    const auto& p = surface.canvas.pixels;
    return {p.begin(), p.end()};
  }
  std::string TempFile(const std::string& name, const std::string& bytes) {
    dir_ = std::filesystem::temp_directory_path() / ("text_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / name).string();
    // The unnamed stream closes at the end of the statement, so the file is complete before its
    // path is returned; binary mode keeps the line ends of the test texts as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(TextTest, CourierTenHasA13PixelEmAndEqualAdvances) {
  // The pairs follow points * 96 / 72 rounded to the nearest: 8 gives 10.67 and so 11, 10 gives
  // 13.33 and so 13.
  const struct { int points, pixels; } sizes[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {0, 0}, {72, 96}};
  for (const auto& s : sizes) EXPECT_EQ(PointsToPixels(s.points), s.pixels) << s.points;

  const Font& courier = GetFont("Courier", 13, false);
  EXPECT_EQ(&DrawingFont(surface), &courier);  // cached
  EXPECT_EQ(surface.LineHeight, TextHeight(courier));
  EXPECT_EQ(surface.CharWidth, TextWidth(courier, "T"));
  EXPECT_GT(surface.CharWidth, 5);
  EXPECT_GT(surface.LineHeight, 12);
  EXPECT_LT(surface.LineHeight, 20);
  EXPECT_GT(courier.ascent, 0);
  EXPECT_LT(courier.ascent, TextHeight(courier));
  for (int c = 32; c < 127; ++c) {
    EXPECT_EQ(TextWidth(courier, std::string(1, static_cast<char>(c))), surface.CharWidth) << c;
  }
  // Seven bytes above 127 must measure as seven cells: the text is taken byte by byte, not as
  // UTF-8.
  EXPECT_EQ(TextWidth(courier, "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"), 7 * surface.CharWidth);
  EXPECT_EQ(TextWidth(courier, "Hello"), 5 * surface.CharWidth);

  // A proportional face really is one, and a larger size really is larger.
  const Font& sans = GetFont("MS Sans Serif", 13, false);
  EXPECT_LT(TextWidth(sans, "i"), TextWidth(sans, "W"));
  SetTextSize(surface, 20);
  EXPECT_GT(surface.LineHeight, TextHeight(courier));
}

TEST_F(TextTest, UnknownFacesFallBackAndOddBytesDrawSafely) {
  const Font& f = GetFont("No Such Face At All", 13, false);
  EXPECT_GT(TextHeight(f), 0);
  EXPECT_EQ(TextWidth(f, "i"), TextWidth(f, "W"));  // the fallback is monospaced
  const Font& tiny = GetFont("Courier", 0, false);
  const Font& neg = GetFont("Courier", -40, true);
  // Both are taken as an em of one pixel: a cell one pixel high.
  EXPECT_EQ(TextHeight(tiny), 1);
  EXPECT_EQ(TextHeight(neg), 1);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TextAt(surface, 5, 60, all, 0);
  TextAt(surface, 5, 60, std::string("\x07\x81\x8D", 3), 0);
  // A control character has no glyph: the face's missing glyph, as wide as any other.
  EXPECT_EQ(TextWidth(DrawingFont(surface), "\x07"), TextWidth(DrawingFont(surface), "T"));
  // This text lies entirely off the canvas and must leave no trace, however large the coordinates.
  // The ink found below comes from the calls before it.
  DrawTextRaw(surface.canvas, tiny, -1000000000, 1000000000, all, 0, nullptr);
  EXPECT_FALSE(BoundsOfNot(kWhite).Empty());
}

// Text cut by an edge of the canvas shows exactly the part of it that lies inside: the same
// pixels as on a larger canvas that holds all of it. Glyphs wider than a byte of their
// bitmap, cut at every column, so inside a byte and at its border.
TEST_F(TextTest, TextCutByAnEdgeShowsExactlyItsVisiblePart) {
  const Font& font = GetFont("Courier", 40, true);
  const std::string text = "W@g|M#";
  // The margin has to exceed the width of the text, or the larger canvas would cut it as well.
  const int w = 60, h = 30, margin = 300;
  int casesInked = 0, cases = 0;
  for (const int y : {-17, -4, 0, h - 12}) {
    for (int x = -TextWidth(font, text) + 1; x < w; ++x) {
      SCOPED_TRACE(testing::Message() << "text at " << x << "," << y);
      Canvas whole, cut;
      whole.Resize(w + 2 * margin, h + 2 * margin, kWhite);
      cut.Resize(w, h, kWhite);
      DrawTextRaw(whole, font, x + margin, y + margin, text, 0, nullptr);
      DrawTextRaw(cut, font, x, y, text, 0, nullptr);
      bool inked = false;
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          const Color want = whole.GetPixel(px + margin, py + margin);
          // Two blank canvases would also match, so the positions that show ink are counted.
          inked = inked || want != kWhite;
          ASSERT_EQ(cut.GetPixel(px, py), want) << "at " << px << "," << py;
        }
      }
      ++cases;
      casesInked += inked;
    }
  }
  // The cases cut into the text, not beside it.
  EXPECT_GT(casesInked, cases * 3 / 4);
}

TEST_F(TextTest, AlignmentPlacesTheCellAgainstTheMeasuredSize) {
  const std::string text = "Wg|";
  const int w = TextWidth(DrawingFont(surface), text);
  const int h = TextHeight(DrawingFont(surface));
  SetTextBackground(surface, 7);
  for (int ah = 0; ah <= 2; ++ah) {
    for (int av = 0; av <= 2; ++av) {
      Clear();
      SetTextAlign(surface, static_cast<std::uint8_t>(ah), static_cast<std::uint8_t>(av));
      TextAt(surface, 100, 60, text, 0);
      // With w = 25 the left edge is 100, 88 or 75, as 25 / 2 is 12. Vertically, 0 puts the cell
      // on the rows up to 59 and 2 starts it at row 60.
      const int left = ah == 0 ? 100 : ah == 1 ? 100 - w / 2 : 100 - w;
      const int top = av == 0 ? 60 - h : av == 1 ? 60 - h / 2 : 60;
      const Bounds b = BoundsOfNot(kWhite);
      EXPECT_EQ(b.x0, left) << ah << av;
      EXPECT_EQ(b.y0, top) << ah << av;
      EXPECT_EQ(b.x1, left + w - 1) << ah << av;
      EXPECT_EQ(b.y1, top + h - 1) << ah << av;
      EXPECT_EQ(Colours(), (std::set<Color>{kWhite, paletteState.Palette[7], paletteState.Palette[0]}));
    }
  }
}

TEST_F(TextTest, BackgroundMinusOneKeepsThePixelsAroundTheLetters) {
  const Color green = paletteState.Palette[2];
  Clear(green);
  SetTextBackground(surface, -1);
  TextAt(surface, 20, 40, "Io Jupiter", 4);
  EXPECT_EQ(Colours(), (std::set<Color>{green, paletteState.Palette[4]}));
  const Bounds b = BoundsOfNot(green);
  ASSERT_FALSE(b.Empty());
  EXPECT_GE(b.x0, 20);
  EXPECT_LE(b.y1, 39);  // alignment 0, 0: the cell ends just above y
  EXPECT_GE(b.y0, 40 - TextHeight(DrawingFont(surface)));

  SetTextBackground(surface, 14);
  TextAt(surface, 20, 80, "Io", 4);
  const int w = TextWidth(DrawingFont(surface), "Io"), h = TextHeight(DrawingFont(surface));
  int cellPixels = 0;
  for (int y = 80 - h; y < 80; ++y)
    for (int x = 20; x < 20 + w; ++x) {
      const Color c = surface.canvas.GetPixel(x, y);
      EXPECT_TRUE(c == paletteState.Palette[14] || c == paletteState.Palette[4]) << x << "," << y;
      ++cellPixels;
    }
  EXPECT_EQ(cellPixels, w * h);
  // One pixel left, right and below the cell: the fill must stop exactly at its borders.
  EXPECT_EQ(surface.canvas.GetPixel(19, 79), green);
  EXPECT_EQ(surface.canvas.GetPixel(20 + w, 79), green);
  EXPECT_EQ(surface.canvas.GetPixel(20, 80), green);
}

TEST_F(TextTest, RenderedTextUsesOnlyPaletteColours) {
  for (bool bold : {false, true}) {
    Clear();
    SetTextFont(surface, "Courier", 10, bold ? 1 : 0);
    SetTextBackground(surface, -1);
    std::string line;
    for (int b = 33; b < 256; ++b) {
      line += static_cast<char>(b);
      if (line.size() == 25) {
        // Full lines end at b = 57, 82 and so on to 232, so b / 25 % 8 runs from 2 to 7, then 0
        // and 1: each line has its own row. The one at y = 125 is partly below the canvas.
        TextAt(surface, 2, 20 + 15 * static_cast<int>(b / 25 % 8), line, 1);
        line.clear();
      }
    }
    EXPECT_EQ(Colours(), (std::set<Color>{kWhite, paletteState.Palette[1]})) << bold;
  }
}

TEST_F(TextTest, TextAtRestoresTheBrushAndLeavesTheFontColour) {
  for (int background : {-1, 14}) {
    Canvas& cv = surface.canvas;
    cv.brushColor = MakeColor(9, 8, 7);
    cv.brushStyle = BrushStyle::Clear;
    cv.penColor = MakeColor(1, 1, 1);
    SetTextBackground(surface, background);
    TextAt(surface, 10, 30, "abc", 5);
    EXPECT_EQ(cv.brushColor, MakeColor(9, 8, 7));
    EXPECT_EQ(cv.brushStyle, BrushStyle::Clear);
    EXPECT_EQ(cv.penColor, MakeColor(1, 1, 1));
    // The font colour is not put back: it stays that of the last text, so later drawing cannot
    // count on an earlier value.
    EXPECT_EQ(cv.fontColor, paletteState.Palette[5]);
  }
}

TEST_F(TextTest, WriteTextWrapsExactlyPastMaxX) {
  const int w = TextWidth(DrawingFont(surface), "abc");
  const int lh = surface.LineHeight, cw = surface.CharWidth;
  // Text that ends exactly at MaxX stays on its line; one pixel further and it moves to the next.
  const struct { int cursorX; bool wraps; } cases[] = {{surface.MaxX() - w, false}, {surface.MaxX() - w + 1, true}};
  for (const auto& c : cases) {
    Clear();
    SetTextBackground(surface, 7);
    SetTextCursor(surface, c.cursorX, 30);
    WriteText(surface, "abc");
    const int x = c.wraps ? cw : c.cursorX;
    const int y = c.wraps ? 30 + lh : 30;
    EXPECT_EQ(textState.CursorX, x + w) << c.cursorX;
    EXPECT_EQ(textState.CursorY, y) << c.cursorX;
    // The text's bottom sits one line below the cursor.
    const Bounds b = BoundsOfNot(kWhite);
    EXPECT_EQ(b.x0, x);
    EXPECT_EQ(b.y1, y + lh - 1);
    EXPECT_EQ(b.y0, y);
  }
}

TEST_F(TextTest, WriteLineWritesInTheColourOfBlackAndStopsAtTheScreenHeight) {
  const int lh = surface.LineHeight;
  SetTextBackground(surface, -1);
  // Black is a palette index. Giving it 4 shows that WriteLine looks it up when called rather than
  // using a fixed colour.
  paletteState.Black = 4;
  SetTextCursor(surface, 50, 40);
  WriteLine(surface, "Hallo");
  EXPECT_EQ(textState.CursorX, surface.CharWidth);
  EXPECT_EQ(textState.CursorY, 40 + lh);
  EXPECT_EQ(Colours(), (std::set<Color>{kWhite, paletteState.Palette[4]}));
  const Bounds b = BoundsOfNot(kWhite);
  EXPECT_GE(b.x0, 50);
  // Here the text lies above the cursor's row, while WriteText puts its cell from that row down.
  EXPECT_LT(b.y1, 40);

  const int sh = surface.ScreenHeight;
  // With the height at 120, a cursor at 119 still moves on by a line, even past the end; at 120 or
  // 125 it stays.
  const struct { int before, after; } steps[] = {{sh - 1, sh - 1 + lh}, {sh, sh}, {sh + 5, sh + 5}};
  for (const auto& s : steps) {
    SetTextCursor(surface, 0, s.before);
    WriteLine(surface, "x");
    EXPECT_EQ(textState.CursorY, s.after) << s.before;
  }
}

TEST_F(TextTest, ShowTextFileOfAMissingFileChangesNothing) {
  Clear(0);
  SetTextCursor(surface, 7, 9);
  ShowTextFile(kern, (std::filesystem::temp_directory_path() / "text_test_missing.txt").string(), 12);
  EXPECT_FALSE(kern.TextScreenShown);
  EXPECT_EQ(Colours(), std::set<Color>{0});
  EXPECT_EQ(textState.CursorY, 9);
}

TEST_F(TextTest, ShowTextFileDrawsAWhiteScreenAndKeepsItsMetrics) {
  const Font& courier12 = GetFont("Courier", 16, false);
  // These settings differ from the 12-point Courier of the file, so the checks below show what
  // comes back and what does not: face, size and bold are restored, while LineHeight and CharWidth
  // keep the file's font and the alignment ends at 0, 0.
  SetTextFont(surface, "MS Sans Serif", 8, 1);
  SetTextAlign(surface, 2, 1);
  SetTextBackground(surface, -1);
  SetTextCursor(surface, 3, 10);
  const struct { std::string bytes; int lines; } files[] = {{"", 0}, {"Erste Zeile\r\nZweite\r\n", 2}};
  for (const auto& f : files) {
    Clear(0);
    // Reset for each file, or the second would pass on the first one's flag.
    kern.TextScreenShown = false;
    SetTextCursor(surface, 3, 10);
    ShowTextFile(kern, TempFile("text_screen.txt", f.bytes), 12);
    EXPECT_TRUE(kern.TextScreenShown);
    EXPECT_EQ(surface.canvas.GetPixel(0, 0), kWhite);
    EXPECT_EQ(surface.canvas.GetPixel(surface.MaxX() - 1, surface.MaxY() - 1), kWhite);
    EXPECT_EQ(surface.LineHeight, TextHeight(courier12));
    EXPECT_EQ(surface.CharWidth, TextWidth(courier12, "T"));
    // The cursor moves one line even for an empty file, and one more per line of text: two lines
    // give 10 plus three heights.
    EXPECT_EQ(textState.CursorY, 10 + (1 + f.lines) * TextHeight(courier12));
    EXPECT_EQ(textState.fontName, "MS Sans Serif");
    EXPECT_EQ(textState.fontSize, 8);
    EXPECT_TRUE(textState.fontBold);
    EXPECT_EQ(textState.TextAlignH, 0);
    EXPECT_EQ(textState.TextAlignV, 0);
    EXPECT_EQ(paletteState.FillColor, kWhite);
    EXPECT_FALSE(paletteState.OutlineStyle);
    // Black letters on the white bar, when there are lines; the bar leaves out the last
    // column and row.
    bool hasBlack = false;
    const Canvas& cv = surface.canvas;
    for (int y = 0; y < cv.height - 1; ++y)
      for (int x = 0; x < cv.width - 1; ++x) hasBlack = hasBlack || cv.GetPixel(x, y) == 0;
    // The empty file must leave no black from Clear(0), which shows that the white really covers
    // the old picture.
    EXPECT_EQ(hasBlack, f.lines > 0);
  }
}

}  // namespace
}  // namespace kernel
