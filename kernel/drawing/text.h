// Text on the drawing surface: TextAt, the text cursor, fonts, text screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/drawing/surface.h"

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
// Splits `text` at blanks into lines no wider than `width` (a word wider than that alone);
// the blanks where a line breaks go.
std::vector<std::string> WrapText(const Font& font, const std::string& text, int width);
// Draws with the cell's top-left corner at (left, top); background fills the whole cell
// when given.
void DrawTextRaw(Canvas& canvas, const Font& font, int left, int top, std::string_view cp1252,
                 Color foreground, const Color* background);

// The drawing font as a Font.
const Font& DrawingFont(const Surface& s);

void SetTextAlign(Surface& s, std::uint8_t h, std::uint8_t v);
void SetTextBackground(Surface& s, int index);
void TextAt(Surface& s, int x, int y, const std::string& text, int color);
void SetTextFont(Surface& s, const std::string& fontName, int fontSize, int fontStyle);
void SetTextSize(Surface& s, int size);
void SetTextCursor(Surface& s, int x, int y);
void WriteText(Surface& s, const std::string& text);
void WriteLine(Surface& s, const std::string& text);
// The file's lines on a white screen in Courier of `size` points. False when there is no
// such file (nothing is drawn then).
bool ShowTextFile(Surface& s, const std::string& fileName, int size);

// Measures "T" in the drawing font into LineHeight and CharWidth.
void MeasureLineMetrics(Surface& s);

}  // namespace kernel
