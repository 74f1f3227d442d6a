/*
 * Turns Windows-1252 text into pixels: fontconfig finds a font file, FreeType renders its 256
 * characters once into 1-bit masks, and DrawTextRaw copies the masks onto a canvas. Finished fonts
 * are cached by name, pixel size and weight, and GetFont hands them out by reference. On top of
 * this sits a text screen whose font, alignment, background and cursor live in textState, while
 * line height and character width go to kernelState. WriteText and WriteLine step by the metrics
 * that SetTextFont or SetTextSize measured last, so a font change has to go through one of these.
 */
#include "kernel/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <tuple>
#include <vector>

#include "kernel/cp1252.h"
#include "kernel/draw.h"
#include "kernel/fenstergraf.h"
#include "kernel/palette.h"
#include "kernel/textfile.h"
#include "kernel/world.h"

namespace kernel {

TextState textState;

namespace {

// One glyph as a 1-bit mask, rows top down, bits most significant first.
struct Glyph {
  // Pen movement in whole pixels. It is set even when there is no bitmap, as for a space: rows ==
  // 0 means nothing to draw, not zero width.
  int advance = 0;
  int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
  int width = 0, rows = 0, pitch = 0;
  std::vector<std::uint8_t> bits;
  // Column 10 is in byte 1 of its row and is shifted down by 7 - 2 = 5. The caller must keep col
  // and row inside width and rows; DrawTextRaw clips before it asks.
  bool On(int col, int row) const {
    return (bits[static_cast<std::size_t>(row * pitch + (col >> 3))] >> (7 - (col & 7))) & 1;
  }
};

// Past this em the 256 pre-rendered glyphs would cost more than any screen can show.
constexpr int kMaxEmPixels = 512;

// Brings sums made in long long back into range before they are narrowed to int.
long long Clamp64(long long v, long long lo, long long hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Holds plain numbers and copied masks, so it needs no open FreeType face. Both ascent and descent
// count as positive distances from the baseline, and glyphs is indexed by the Windows-1252 byte.
class Font {
 public:
  int ascent = 0, descent = 0;
  std::array<Glyph, 256> glyphs;
};

namespace {

struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// The FreeType library, fontconfig and every font made so far, for the whole run.
class FontSystem {
 public:
  // A failed start is not reported here. With a null library_ or config_, Load or Resolve fails,
  // and Make throws when the first font is asked for.
  FontSystem() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    config_ = FcInitLoadConfigAndFonts();
  }
  ~FontSystem() {
    fonts_.clear();
    if (library_ != nullptr) FT_Done_FreeType(library_);
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // The returned reference stays valid until the FontSystem is destroyed, because no entry is
  // removed before that. If Make throws, nothing is stored and the next call tries again. The key
  // is the name as asked for, so "Arial" and "arial" are two entries made from the same face.
  const Font& Get(const std::string& name, int em, bool bold) {
    auto key = std::make_tuple(name, em, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return *it->second;
    auto font = Make(name, em, bold);
    // Taken before the move below, which leaves font empty.
    const Font& ref = *font;
    fonts_.emplace(std::move(key), std::move(font));
    return ref;
  }

 private:
  // Maps Windows font names to Liberation families without regard to case; a name not in the table
  // is looked up as it stands.
  static std::string FamilyFor(const std::string& name) {
    static const std::pair<const char*, const char*> kMapped[] = {
        {"Courier", "Liberation Mono"},         {"System", "Liberation Mono"},
        {"MS Sans Serif", "Liberation Sans"},   {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},           {"Times New Roman", "Liberation Serif"}};
    for (const auto& [from, to] : kMapped) {
      if (strcasecmp(name.c_str(), from) == 0) return to;
    }
    return name;
  }

  // The file of the face `family` in the weight asked for. With requireFamily, a match
  // that fontconfig found only by substituting another family counts as missing.
  bool Resolve(const std::string& family, bool bold, bool requireFamily, std::string& file,
               int& index) {
    if (config_ == nullptr || family.empty()) return false;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
    if (!pattern) return false;
    // The family has to be read before FcConfigSubstitute, which can add substitute families to
    // the pattern.
    FcChar8* wanted = nullptr;
    std::string wantedFamily;
    if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &wanted) == FcResultMatch) {
      wantedFamily = reinterpret_cast<const char*>(wanted);
    }
    // FcPatternAddInteger appends, so a weight parsed from the name itself would stay in front of
    // the one asked for.
    FcPatternDel(pattern.get(), FC_WEIGHT);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config_, pattern.get(), &result));
    if (!match) return false;
    if (requireFamily) {
      bool same = false;
      FcChar8* got = nullptr;
      // FcFontMatch returns the nearest font even when the family is not installed, hence the
      // comparison. A face can carry several family names, and one equal name is enough.
      for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &got) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(got), wantedFamily.c_str()) == 0) same = true;
      }
      if (!same) return false;
    }
    FcChar8* path = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) return false;
    // Copied because the path belongs to match and is freed with it.
    file = reinterpret_cast<const char*>(path);
    index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return true;
  }

  // Gives nullptr when the face cannot be opened or sized, so that Make can go on to its next
  // candidate.
  std::unique_ptr<Font> Load(const std::string& file, int index, int em, bool bold) {
    if (library_ == nullptr) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
    // Closes the face on every way out; the masks have been copied into the Font by then.
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> owner(face, &FT_Done_Face);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;

    auto font = std::make_unique<Font>();
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0 && face->units_per_EM > 0) {
      // Font units to pixels: with em 16 and 2048 units per em, a usWinAscent of 1854 gives 14.48,
      // rounded to 14.
      const double scale = static_cast<double>(em) / face->units_per_EM;
      font->ascent = static_cast<int>(std::lround(os2->usWinAscent * scale));
      font->descent = static_cast<int>(std::lround(os2->usWinDescent * scale));
    } else {
      // FreeType counts these in 1/64 pixel, so adding 32 before the shift rounds to nearest: 790
      // becomes 822 >> 6 = 12. The descender is negative below the baseline and is negated.
      font->ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
      font->descent = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    }
    // Only a face that is not bold already is thickened.
    const bool synthBold = bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;

    for (int byte = 0; byte < 256; ++byte) {
      Glyph& g = font->glyphs[static_cast<std::size_t>(byte)];
      // A character without a glyph gets index 0: the face's missing glyph.
      const FT_UInt gi = FT_Get_Char_Index(face, Cp1252ToUnicode(static_cast<std::uint8_t>(byte)));
      // A glyph that fails to load keeps its zeros: it takes no room and draws nothing.
      if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      // Must come before the advance is read and the glyph is rendered, since emboldening changes
      // both the outline and the advance.
      if (synthBold) FT_GlyphSlot_Embolden(slot);
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
      const FT_Bitmap& bm = slot->bitmap;
      // A space ends here with its advance set and rows still 0, which DrawTextRaw skips.
      if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.width == 0 || bm.rows == 0) continue;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      // Rows are stored without FreeType's padding: a width of 10 takes 2 bytes.
      g.pitch = (g.width + 7) / 8;
      g.bits.resize(static_cast<std::size_t>(g.pitch) * static_cast<std::size_t>(g.rows));
      for (int row = 0; row < g.rows; ++row) {
        // A negative pitch means the rows lie bottom up in memory: of 5 rows, the top one is read
        // from position 4.
        const unsigned char* src = bm.pitch >= 0
                                       ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                       : bm.buffer + static_cast<std::ptrdiff_t>(g.rows - 1 - row) * -bm.pitch;
        std::copy(src, src + g.pitch, g.bits.begin() + static_cast<std::ptrdiff_t>(row) * g.pitch);
      }
    }
    return font;
  }

  // Tries the wanted family first, then whatever fontconfig offers for "monospace", and throws
  // only if neither loads. Get caches the fallback under the name asked for, so the search is not
  // repeated.
  std::unique_ptr<Font> Make(const std::string& name, int em, bool bold) {
    std::string file;
    int index = 0;
    if (Resolve(FamilyFor(name), bold, true, file, index)) {
      if (auto font = Load(file, index, em, bold)) return font;
    }
    if (Resolve("monospace", bold, false, file, index)) {
      if (auto font = Load(file, index, em, bold)) return font;
    }
    throw std::runtime_error("Keine Schriftart gefunden: " + name);
  }

  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Font>> fonts_;
};

// Built on first use, so fontconfig is not loaded before a font is needed.
FontSystem& Fonts() {
  static FontSystem system;
  return system;
}

}  // namespace

// The size is clamped before the lookup: 600 and 900 share the 512 pixel font, and 0 or less
// becomes 1.
const Font& GetFont(const std::string& name, int emPixels, bool bold) {
  return Fonts().Get(name, std::clamp(emPixels, 1, kMaxEmPixels), bold);
}

int PointsToPixels(int points) {
  // round(points * 4 / 3); no exact half can occur.
  const long long q = static_cast<long long>(points) * 4;
  // 10 points give 41 / 3 = 13 and 11 points give 45 / 3 = 15. Integer division cuts towards zero,
  // so negative values are mirrored: -10 gives -13.
  const long long r = q >= 0 ? (q + 1) / 3 : -((-q + 1) / 3);
  return static_cast<int>(Clamp64(r, INT_MIN, INT_MAX));
}

int TextWidth(const Font& font, std::string_view cp1252) {
  long long w = 0;
  // The cast matters where char is signed: byte 0xE4 would otherwise index -28.
  for (char c : cp1252) w += font.glyphs[static_cast<std::uint8_t>(c)].advance;
  return static_cast<int>(std::min<long long>(w, INT_MAX));
}

int TextHeight(const Font& font) { return font.ascent + font.descent; }
int TextAscent(const Font& font) { return font.ascent; }

// left and top are the corner of the text's cell, not the baseline. A background fills the whole
// cell, advance width by font height, before the glyphs; with nullptr the old pixels show between
// the strokes.
void DrawTextRaw(Canvas& canvas, const Font& font, int left, int top, std::string_view cp1252,
                 Color foreground, const Color* background) {
  const long long width = TextWidth(font, cp1252);
  const long long height = TextHeight(font);
  if (background != nullptr) {
    canvas.FillRect(left, top, static_cast<int>(Clamp64(left + width, INT_MIN, INT_MAX)),
                    static_cast<int>(Clamp64(top + height, INT_MIN, INT_MAX)), *background);
  }
  const long long baseline = static_cast<long long>(top) + font.ascent;
  long long penX = left;
  // Starts inside out, so the first visible glyph sets all four bounds, and text without one fails
  // the test at the end and marks nothing dirty.
  long long x0 = LLONG_MAX, y0 = LLONG_MAX, x1 = LLONG_MIN, y1 = LLONG_MIN;
  for (char c : cp1252) {
    if (penX >= canvas.width) break;
    const Glyph& g = font.glyphs[static_cast<std::uint8_t>(c)];
    const long long gx = penX + g.left, gy = baseline - g.top;
    // Moved before the skip below, so glyphs outside the canvas still push the following ones
    // along.
    penX += g.advance;
    if (g.rows == 0 || gx + g.width <= 0 || gy >= canvas.height || gy + g.rows <= 0) continue;
    // Clips the mask to the canvas: a glyph 8 wide at gx -3 starts at column 3, and one at gx 96
    // on a canvas 100 wide ends before column 4.
    const int rowFrom = static_cast<int>(std::max<long long>(0, -gy));
    const int rowTo = static_cast<int>(std::min<long long>(g.rows, canvas.height - gy));
    const int colFrom = static_cast<int>(std::max<long long>(0, -gx));
    const int colTo = static_cast<int>(std::min<long long>(g.width, canvas.width - gx));
    for (int row = rowFrom; row < rowTo; ++row) {
      // Start at the first visible column: a pointer left of the row would be out of range.
      Color* dst = canvas.pixels.data() + (gy + row) * canvas.width + gx + colFrom;
      for (int col = colFrom; col < colTo; ++col, ++dst) {
        if (g.On(col, row)) *dst = foreground;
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

const Font& DrawingFont() {
  return GetFont(textState.fontName, textState.fontPixels, textState.fontBold);
}

// Must follow each change of font that later lines should be spaced by. The width of "T" also
// serves as the left margin at which WriteText and WriteLine start a new line.
void MeasureLineMetrics() {
  const Font& font = DrawingFont();
  kernelState.LineHeight = TextHeight(font);
  kernelState.CharWidth = TextWidth(font, "T");
}

// For h, 0 puts the left edge at x, 1 centres on x and 2 puts the right edge there. For v, 0 puts
// the text above y, 1 centres on y and 2 puts it below.
void SetTextAlign(std::uint8_t h, std::uint8_t v) {
  textState.TextAlignH = h;
  textState.TextAlignV = v;
}

// -1 stands for no background; other values are palette indexes, looked up when TextAt draws.
void SetTextBackground(int index) { textState.TextBackground = index; }

// Borrows the canvas brush to carry the background and puts colour and style back at the end;
// fontColor keeps the new colour.
void TextAt(int x, int y, const std::string& text, int color) {
  Canvas& canvas = kernelState.canvas;
  const Color savedBrush = canvas.brushColor;
  const BrushStyle savedStyle = canvas.brushStyle;
  if (textState.TextBackground == -1) {
    canvas.brushStyle = BrushStyle::Clear;
  } else {
    canvas.brushColor = PaletteColor(textState.TextBackground);
    canvas.brushStyle = BrushStyle::Solid;
  }
  const Font& font = DrawingFont();
  const long long w = TextWidth(font, text);
  const long long h = TextHeight(font);
  canvas.fontColor = PaletteColor(color);
  long long left = x, top = y - h;  // alignments other than 0..2 are taken as 0
  // With x 100 and a width of 30, the left edge is 85 when centred and 70 when right-aligned.
  if (textState.TextAlignH == 1) left = x - w / 2;
  if (textState.TextAlignH == 2) left = x - w;
  if (textState.TextAlignV == 1) top = y - h / 2;
  if (textState.TextAlignV == 2) top = y;
  // Far off the surface is off the surface: keep the corner inside int.
  const int l = static_cast<int>(Clamp64(left, INT_MIN / 2, INT_MAX / 2));
  const int t = static_cast<int>(Clamp64(top, INT_MIN / 2, INT_MAX / 2));
  DrawTextRaw(canvas, font, l, t, text, canvas.fontColor,
              canvas.brushStyle == BrushStyle::Solid ? &canvas.brushColor : nullptr);
  canvas.brushColor = savedBrush;
  canvas.brushStyle = savedStyle;
}

void SetTextFont(const std::string& fontName, int fontSize, int fontStyle) {
  textState.fontName = fontName;
  textState.fontSize = fontSize;
  textState.fontPixels = PointsToPixels(fontSize);
  // Only style 1 selects bold; other values give the regular weight.
  textState.fontBold = fontStyle == 1;
  MeasureLineMetrics();
}

void SetTextSize(int size) {
  textState.fontSize = size;
  textState.fontPixels = PointsToPixels(size);
  MeasureLineMetrics();
}

void SetTextCursor(int x, int y) {
  textState.CursorX = x;
  textState.CursorY = y;
}

void WriteText(const std::string& text) {
  const int w = TextWidth(DrawingFont(), text);
  // The text moves to the next line as a whole and is not split: with MaxX() 639, a cursor at 600
  // and a width of 50 reach 650 and wrap. Text wider than the screen is still drawn, from the
  // margin.
  if (static_cast<long long>(textState.CursorX) + w > MaxX()) {
    textState.CursorX = kernelState.CharWidth;
    textState.CursorY = static_cast<int>(
        Clamp64(static_cast<long long>(textState.CursorY) + kernelState.LineHeight, INT_MIN, INT_MAX));
  }
  // With TextAlignV 0 the text stands above the y given, so adding LineHeight makes CursorY the
  // top of the line.
  TextAt(textState.CursorX,
         static_cast<int>(Clamp64(static_cast<long long>(textState.CursorY) + kernelState.LineHeight,
                                  INT_MIN, INT_MAX)),
         text, paletteState.Black);
  textState.CursorX =
      static_cast<int>(Clamp64(static_cast<long long>(textState.CursorX) + w, INT_MIN, INT_MAX));
}

// Unlike WriteText, this does not wrap, and it hands CursorY to TextAt without adding LineHeight.
void WriteLine(const std::string& text) {
  TextAt(textState.CursorX, textState.CursorY, text, paletteState.Black);
  textState.CursorX = kernelState.CharWidth;
  if (textState.CursorY < kernelState.ScreenHeight) {
    textState.CursorY = static_cast<int>(
        Clamp64(static_cast<long long>(textState.CursorY) + kernelState.LineHeight, INT_MIN, INT_MAX));
  }
}

void ShowTextFile(const std::string& fileName, int size) {
  if (!FileExists(fileName)) return;
  const int savedSize = textState.fontSize;
  const int savedPixels = textState.fontPixels;
  // Read before drawing: a file that fails to read leaves the screen as it was.
  const std::vector<std::string> lines = ReadTextLines(fileName);
  SetFillColor(255, paletteState.White, paletteState.White);
  FillBar(0, 0, MaxX(), MaxY());
  const std::string savedName = textState.fontName;
  // Set before SetTextSize, which measures the line metrics with whatever name is current. The
  // weight stays as it was.
  textState.fontName = "Courier";
  SetTextAlign(0, 0);
  SetTextSize(size);
  // Has no glyphs to draw, but brings CursorX to the margin and CursorY one line down, leaving
  // room for the first real line, which stands above its y.
  WriteLine("");
  for (const std::string& line : lines) WriteLine(line);
  // The metrics stay those of the text screen's font.
  textState.fontName = savedName;
  // Put back as plain fields, since SetTextSize would measure again. Alignment and cursor stay as
  // the listing left them.
  textState.fontSize = savedSize;
  textState.fontPixels = savedPixels;
  kernelState.TextScreenShown = true;
}

}  // namespace kernel
