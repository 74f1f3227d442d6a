// Placeholder until the modules are written.
#include "kernel/draw.h"
#include "kernel/backend.h"
#include "kernel/palette.h"
#include "kernel/text.h"
#include "kernel/textfile.h"
namespace kernel {
// A const at namespace scope is private to its file unless an earlier declaration makes it extern,
// so the header's declaration has to come first.
const std::uint8_t BaseColorTable[16][3] = {};
PaletteState paletteState;
void SetPaletteEntry(int, int, int, int, int) {}
void InitPalette() {}
void ResetBaseColors() {}
void SetFillColor(int, int, int) {}
// Every index gives colour 0.
Color PaletteColor(int) { return 0; }
void ClearScreen() {}
void DrawLine(int, int, int, int, int) {}
void FillBar(int, int, int, int) {}
void FillPolygon(int, const Point*) {}
void DrawEllipse(int, int, int, int) {}
void ShowBitmapFile(const std::string&, int, int) {}
class Font {};
// GetFont and DrawingFont both hand out this one object, whatever the name, size or weight; being
// static, it outlives every reference taken to it.
static Font theFont;
const Font& GetFont(const std::string&, int, bool) { return theFont; }
// Points come back unscaled: 10 gives 10.
int PointsToPixels(int p) { return p; }
// Every string measures 0, so positions worked out from widths do not move.
int TextWidth(const Font&, std::string_view) { return 0; }
int TextHeight(const Font&) { return 0; }
int TextAscent(const Font&) { return 0; }
void DrawTextRaw(Canvas&, const Font&, int, int, std::string_view, Color, const Color*) {}
TextState textState;
const Font& DrawingFont() { return theFont; }
void SetTextAlign(std::uint8_t, std::uint8_t) {}
void SetTextBackground(int) {}
void TextAt(int, int, const std::string&, int) {}
void SetTextFont(const std::string&, int, int) {}
void SetTextSize(int) {}
void SetTextCursor(int, int) {}
void WriteText(const std::string&) {}
void WriteLine(const std::string&) {}
void ShowTextFile(const std::string&, int) {}
void MeasureLineMetrics() {}
// Gives an empty list for any name and raises no error.
std::vector<std::string> ReadTextLines(const std::string&) { return {}; }
Image LoadBitmapFile(const std::string&) { return {}; }
}  // namespace kernel
