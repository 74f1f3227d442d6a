// Text on the drawing surface: TextAt, the text cursor, fonts, text screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/drawing/canvas.h"

namespace kernel {

// A face at one pixel size, rendered monochrome. Obtained from GetFont and cached for
// the whole program run; never freed by callers.
class Font;

// name: a face name ("Courier", "MS Sans Serif", "System", or any fontconfig name);
// emPixels: the em in pixels; a missing face falls back to a default monospace face.
const Font& GetFont(const std::string& name, int emPixels, bool bold);
// A size in points at 96 pixels per inch: round(points * 96 / 72).
int PointsToPixels(int points);

int TextWidth(const Font& font, std::string_view cp1252);   // sum of the glyph advances
int TextHeight(const Font& font);                           // the cell: ascent + descent
int TextAscent(const Font& font);
// Draws with the cell's top-left corner at (left, top); background fills the whole cell
// when given.
void DrawTextRaw(Canvas& canvas, const Font& font, int left, int top, std::string_view cp1252,
                 Color foreground, const Color* background);

struct TextState {
  std::uint8_t TextAlignH = 0, TextAlignV = 0;
  int TextBackground = 15;
  int CursorX = 0, CursorY = 0;
  // the drawing font
  std::string fontName = "System";
  int fontSize = 10;       // points; the initial window font is given in pixels, see fontPixels
  int fontPixels = 13;     // em in pixels of the current drawing font
  bool fontBold = false;
};

extern TextState textState;

// The drawing font as a Font.
const Font& DrawingFont();

void SetTextAlign(std::uint8_t h, std::uint8_t v);
void SetTextBackground(int index);
void TextAt(int x, int y, const std::string& text, int color);
void SetTextFont(const std::string& fontName, int fontSize, int fontStyle);
void SetTextSize(int size);
void SetTextCursor(int x, int y);
void WriteText(const std::string& text);
void WriteLine(const std::string& text);
void ShowTextFile(const std::string& fileName, int size);

// Measures "T" in the drawing font into LineHeight and CharWidth.
void MeasureLineMetrics();

}  // namespace kernel
