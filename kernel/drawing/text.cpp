/*
 * Draws monochrome bitmap text on a Surface. Drawing calls turn the surface's font settings into a
 * Font from one shared cache, measure the string by its glyph advances, place the cell by the
 * alignment and copy the glyph bits into the canvas pixels, clipped to its edges. WriteText and
 * WriteLine go through TextAt and step the cursor by LineHeight and CharWidth. Those two change
 * only when MeasureLineMetrics runs, so code that sets the font fields directly keeps the old
 * metrics until then.
 */
#include "kernel/drawing/text.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "kernel/drawing/draw.h"
#include "kernel/drawing/glyphs.h"
#include "kernel/drawing/palette.h"
#include "base/numbers.h"
#include "base/textfile.h"
#include "kernel/drawing/world.h"

namespace kernel {

namespace {

// Past this em the 256 pre-rendered glyphs would cost more than any screen can show.
constexpr int kMaxEmPixels = 512;

// Positions are summed in long long and brought back to int through this, so a far one sticks at
// the limit: INT_MAX + 13 becomes INT_MAX instead of overflowing.
long long Clamp64(long long v, long long lo, long long hi) { return std::min(std::max(v, lo), hi); }

// Every font made so far, and where they come from, for the whole run.
class FontCache {
 public:
  // The reference stays good as long as the cache lives: the map owns each Font through a pointer
  // and no entry is ever erased or replaced.
  const Font& Get(const std::string& name, int em, bool bold) {
    auto key = std::make_tuple(name, em, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return *it->second;
    // Made on the first miss, so a run that asks for no font never creates a source.
    if (!source_) source_ = MakeGlyphSource();
    auto font = source_->Load(name, em, bold);
    // Taken before the move below, which leaves the local pointer empty; the Font itself stays
    // where it is.
    const Font& ref = *font;
    fonts_.emplace(std::move(key), std::move(font));
    return ref;
  }

 private:
  std::unique_ptr<GlyphSource> source_;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Font>> fonts_;
};

// A local static is built on the first call, so the cache does not depend on the order in which
// global objects are set up.
FontCache& Fonts() {
  static FontCache cache;
  return cache;
}

}  // namespace

// The size is clamped before it becomes part of the key: 600 and 900 share the entry for 512, and
// zero or a negative size gives 1.
const Font& GetFont(const std::string& name, int emPixels, bool bold) {
  return Fonts().Get(name, std::clamp(emPixels, 1, kMaxEmPixels), bold);
}

int PointsToPixels(int points) {
  // round(points * 4 / 3); no exact half can occur.
  const long long q = static_cast<long long>(points) * 4;
  // Division truncates towards zero, so negatives are mirrored to round alike: 10 points give 41 /
  // 3 = 13, 11 give 45 / 3 = 15, and -10 give -13.
  const long long r = q >= 0 ? (q + 1) / 3 : -((-q + 1) / 3);
  return static_cast<int>(Clamp64(r, INT_MIN, INT_MAX));
}

int TextWidth(const Font& font, std::string_view cp1252) {
  long long w = 0;
  // char may be signed; without the cast a byte above 127, such as an umlaut, would index before
  // the table.
  for (char c : cp1252) w += font.glyphs[static_cast<std::uint8_t>(c)].advance;
  return static_cast<int>(std::min<long long>(w, INT_MAX));
}

int TextHeight(const Font& font) { return font.ascent + font.descent; }

void DrawTextRaw(Canvas& canvas, const Font& font, int left, int top, std::string_view cp1252,
                 Color foreground, const Color* background) {
  const long long width = TextWidth(font, cp1252);
  const long long height = TextHeight(font);
  // Filled before any glyph is drawn, since it would otherwise cover the text.
  if (background != nullptr) {
    canvas.FillRect(left, top, static_cast<int>(Clamp64(left + width, INT_MIN, INT_MAX)),
                    static_cast<int>(Clamp64(top + height, INT_MIN, INT_MAX)), *background);
  }
  // Glyphs hang from the baseline: with top 20, ascent 11 and a glyph top of 9, the baseline is 31
  // and the bitmap's first row lands on 22.
  const long long baseline = static_cast<long long>(top) + font.ascent;
  long long penX = left;
  // The box starts inside out, so a string with no visible glyph fails the test at the end and
  // marks nothing dirty.
  long long x0 = LLONG_MAX, y0 = LLONG_MAX, x1 = LLONG_MIN, y1 = LLONG_MIN;
  for (char c : cp1252) {
    // The rest of a long string is dropped once the pen reaches the right edge.
    if (penX >= canvas.width) break;
    const Glyph& g = font.glyphs[static_cast<std::uint8_t>(c)];
    const long long gx = penX + g.left, gy = baseline - g.top;
    penX += g.advance;
    // The pen has already moved on, so a glyph skipped here, such as a blank without rows, still
    // takes up its width.
    if (g.rows == 0 || gx + g.width <= 0 || gy >= canvas.height || gy + g.rows <= 0) continue;
    // Clips the bitmap to the canvas: a glyph of 10 rows at gy = -3 is drawn from its row 3 on.
    // Without this the writes below would leave the pixel array.
    const int rowFrom = static_cast<int>(std::max<long long>(0, -gy));
    const int rowTo = static_cast<int>(std::min<long long>(g.rows, canvas.height - gy));
    const int colFrom = static_cast<int>(std::max<long long>(0, -gx));
    const int colTo = static_cast<int>(std::min<long long>(g.width, canvas.width - gx));
    for (int row = rowFrom; row < rowTo; ++row) {
      // Start at the first visible column: a pointer left of the row would be out of range.
      Color* dst = canvas.pixels.data() + (gy + row) * canvas.width + (gx + colFrom);
      const std::uint8_t* bits = g.bits.data() + static_cast<std::ptrdiff_t>(row) * g.pitch;
      // A byte of the bitmap at a time, and only its set bits: most of a glyph's box is
      // blank.
      for (int col = colFrom; col < colTo;) {
        // Stops at the next byte border or at the clip edge. For col 3 and colTo 6, end is 6 and
        // the masks 0x1F and 0xFC leave 0x1C, which is columns 3 to 5.
        const int end = std::min(colTo, (col | 7) + 1);
        // Column c is bit 7 - (c & 7); the bits of the columns col .. end - 1.
        unsigned set = bits[col >> 3] & (0xFFu >> (col & 7)) & (0xFFu << (7 - ((end - 1) & 7)));
        const int byteCol = col & ~7;
        while (set != 0) {
          // The highest set bit is the leftmost pixel still to draw; clearing it afterwards is
          // what ends the loop.
          const int bit = std::bit_width(set) - 1;
          // dst already points at column colFrom, so that is taken off the column number again.
          dst[byteCol + 7 - bit - colFrom] = foreground;
          set &= ~(1u << bit);
        }
        col = end;
      }
    }
    x0 = std::min(x0, gx + colFrom);
    x1 = std::max(x1, gx + colTo);
    y0 = std::min(y0, gy + rowFrom);
    y1 = std::max(y1, gy + rowTo);
  }
  if (x0 < x1 && y0 < y1) {
    canvas.MarkDirty(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                     static_cast<int>(y1));
  }
}

const Font& DrawingFont(const Surface& s) {
  return GetFont(s.text.fontName, s.text.fontPixels, s.text.fontBold);
}

// Has to run after the name, size or weight has changed, because the cursor steps of WriteText and
// WriteLine use the stored values.
void MeasureLineMetrics(Surface& s) {
  const Font& font = DrawingFont(s);
  s.LineHeight = TextHeight(font);
  s.CharWidth = TextWidth(font, "T");
}

void SetTextAlign(Surface& s, std::uint8_t h, std::uint8_t v) {
  s.text.TextAlignH = h;
  s.text.TextAlignV = v;
}

void SetTextBackground(Surface& s, int index) { s.text.TextBackground = index; }

// Fills lines greedily. Blanks between two words are kept if both stay on one line and dropped if
// the line breaks there; blanks at the end of the text are dropped too.
std::vector<std::string> WrapText(const Font& font, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The blanks before the word: the text's own indent on its first line.
    const std::string gap = text.substr(pos, start - pos);
    if (!line.empty() && TextWidth(font, line + gap + word) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line += gap + word;
    }
    // Left on the blank after the word, so the next gap is counted from there.
    pos = end;
  }
  // Empty or all-blank text still gives one empty line, so the result is never empty.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// (x, y) is an anchor, not always a corner. With a cell 16 high and y = 100, the top is 84 for
// vertical alignment 0, 92 for 1 and 100 for 2; horizontally 0, 1 and 2 put x at the left edge,
// the middle and the right edge.
void TextAt(Surface& s, int x, int y, const std::string& text, int color) {
  Canvas& canvas = s.canvas;
  // The brush is borrowed for the text background and put back at the end; fontColor is not
  // restored.
  const Color savedBrush = canvas.brushColor;
  const BrushStyle savedStyle = canvas.brushStyle;
  // A background index of -1 means none: the pixels between the strokes stay as they are.
  if (s.text.TextBackground == -1) {
    canvas.brushStyle = BrushStyle::Clear;
  } else {
    canvas.brushColor = PaletteColor(s, s.text.TextBackground);
    canvas.brushStyle = BrushStyle::Solid;
  }
  const Font& font = DrawingFont(s);
  const long long w = TextWidth(font, text);
  const long long h = TextHeight(font);
  canvas.fontColor = PaletteColor(s, color);
  long long left = x, top = y - h;  // alignments other than 0..2 are taken as 0
  if (s.text.TextAlignH == 1) left = x - w / 2;
  if (s.text.TextAlignH == 2) left = x - w;
  if (s.text.TextAlignV == 1) top = y - h / 2;
  if (s.text.TextAlignV == 2) top = y;
  // Far off the surface is off the surface: keep the corner inside int.
  const int l = static_cast<int>(Clamp64(left, INT_MIN / 2, INT_MAX / 2));
  const int t = static_cast<int>(Clamp64(top, INT_MIN / 2, INT_MAX / 2));
  DrawTextRaw(canvas, font, l, t, text, canvas.fontColor,
              canvas.brushStyle == BrushStyle::Solid ? &canvas.brushColor : nullptr);
  canvas.brushColor = savedBrush;
  canvas.brushStyle = savedStyle;
}

void SetTextFont(Surface& s, const std::string& fontName, int fontSize, int fontStyle) {
  s.text.fontName = fontName;
  s.text.fontSize = fontSize;
  s.text.fontPixels = PointsToPixels(fontSize);
  // Only style 1 is bold; every other value gives the regular face.
  s.text.fontBold = fontStyle == 1;
  MeasureLineMetrics(s);
}

void SetTextSize(Surface& s, int size) {
  s.text.fontSize = size;
  s.text.fontPixels = PointsToPixels(size);
  MeasureLineMetrics(s);
}

void SetTextCursor(Surface& s, int x, int y) {
  s.text.CursorX = x;
  s.text.CursorY = y;
}

// Text that would pass MaxX moves as a whole to the next line and is not split: with MaxX 639, a
// cursor at 600 and a width of 50, it starts at CharWidth one LineHeight lower.
void WriteText(Surface& s, const std::string& text) {
  const int w = TextWidth(DrawingFont(s), text);
  if (static_cast<long long>(s.text.CursorX) + w > s.MaxX()) {
    s.text.CursorX = s.CharWidth;
    s.text.CursorY = static_cast<int>(
        Clamp64(static_cast<long long>(s.text.CursorY) + s.LineHeight, INT_MIN, INT_MAX));
  }
  TextAt(s, s.text.CursorX,
         static_cast<int>(Clamp64(static_cast<long long>(s.text.CursorY) + s.LineHeight,
                                  INT_MIN, INT_MAX)),
         text, s.palette.Black);
  s.text.CursorX =
      static_cast<int>(Clamp64(static_cast<long long>(s.text.CursorX) + w, INT_MIN, INT_MAX));
}

void WriteLine(Surface& s, const std::string& text) {
  TextAt(s, s.text.CursorX, s.text.CursorY, text, s.palette.Black);
  s.text.CursorX = s.CharWidth;
  // Once the cursor is at or below the screen's height it stops moving down.
  if (s.text.CursorY < s.ScreenHeight) {
    s.text.CursorY = static_cast<int>(
        Clamp64(static_cast<long long>(s.text.CursorY) + s.LineHeight, INT_MIN, INT_MAX));
  }
}

bool ShowTextFile(Surface& s, const std::string& fileName, int size) {
  if (!FileExists(fileName)) return false;
  const int savedSize = s.text.fontSize;
  const int savedPixels = s.text.fontPixels;
  // Read before drawing: a file that fails to read leaves the screen as it was.
  const std::vector<std::string> lines = ReadTextLines(fileName);
  SetFillColor(s, 255, s.palette.White, s.palette.White);
  FillBar(s, 0, 0, s.MaxX(), s.MaxY());
  const std::string savedName = s.text.fontName;
  // Set before SetTextSize, which measures the line metrics with whatever face is current.
  s.text.fontName = "Courier";
  SetTextAlign(s, 0, 0);
  SetTextSize(s, size);
  // With alignment 0 a line is drawn above the cursor, so an empty one first steps down to make
  // room and sets CursorX to CharWidth.
  WriteLine(s, "");
  for (const std::string& line : lines) WriteLine(s, line);
  // The metrics stay those of the text screen's font.
  s.text.fontName = savedName;
  s.text.fontSize = savedSize;
  s.text.fontPixels = savedPixels;
  return true;
}

}  // namespace kernel
