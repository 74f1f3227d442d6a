/*
 * Gives the drawing, text, dialog and key functions a form without a target argument, nearly all
 * of them by forwarding to an overload of the same name that takes the target first. Most drawing,
 * text and coordinate calls pass Screen(), the questions pass Running().dialog, and the rest pass
 * Running() itself. The target is looked up again at each call and nothing is stored here, so a
 * running kernel has to be set up before the first call.
 */
#include "kernel/window/screen.h"

namespace kernel {

int MaxX() { return Screen().MaxX(); }
int MaxY() { return Screen().MaxY(); }

// The argument decides which overload runs: ClearScreen(Running()) is the kernel's version, not a
// call back to this one. Clearing goes through the kernel, while the line and the bar below are
// handed the surface alone.
void ClearScreen() { ClearScreen(Running()); }
void DrawLine(int x1, int y1, int x2, int y2, int color) { DrawLine(Screen(), x1, y1, x2, y2, color); }
void FillBar(int x, int y, int width, int height) { FillBar(Screen(), x, y, width, height); }
void FillPolygon(int count, const Point* points) { FillPolygon(Screen(), count, points); }
void DrawEllipse(int x, int y, int rx, int ry) { DrawEllipse(Screen(), x, y, rx, ry); }
void ShowBitmapFile(const std::string& path, int x, int y) { ShowBitmapFile(Running(), path, x, y); }

void SetPaletteEntry(int index, int factor, int red, int green, int blue) {
  SetPaletteEntry(Screen(), index, factor, red, green, blue);
}
void InitPalette() { InitPalette(Screen()); }
void ResetBaseColors() { ResetBaseColors(Screen()); }
void SetFillColor(int intensity, int color, int outline) {
  SetFillColor(Screen(), intensity, color, outline);
}
Color PaletteColor(int index) { return PaletteColor(Screen(), index); }

const Font& DrawingFont() { return DrawingFont(Screen()); }
void SetTextAlign(std::uint8_t h, std::uint8_t v) { SetTextAlign(Screen(), h, v); }
void SetTextBackground(int index) { SetTextBackground(Screen(), index); }
void TextAt(int x, int y, const std::string& text, int color) { TextAt(Screen(), x, y, text, color); }
void SetTextFont(const std::string& fontName, int fontSize, int fontStyle) {
  SetTextFont(Screen(), fontName, fontSize, fontStyle);
}
void SetTextSize(int size) { SetTextSize(Screen(), size); }
void SetTextCursor(int x, int y) { SetTextCursor(Screen(), x, y); }
void WriteText(const std::string& text) { WriteText(Screen(), text); }
void WriteLine(const std::string& text) { WriteLine(Screen(), text); }
void ShowTextFile(const std::string& fileName, int size) { ShowTextFile(Running(), fileName, size); }
void MeasureLineMetrics() { MeasureLineMetrics(Screen()); }

void SetViewport(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom) {
  SetViewport(Screen(), left, right, top, bottom);
}
void SetWorldWindow(double xMin, double xMax, double yMin, double yMax) {
  SetWorldWindow(Screen(), xMin, xMax, yMin, yMax);
}
std::int32_t WorldToScreenX(double x) { return WorldToScreenX(Screen(), x); }
std::int32_t WorldToScreenY(double y) { return WorldToScreenY(Screen(), y); }
double ScreenToWorldX(std::int32_t px) { return ScreenToWorldX(Screen(), px); }

// The caller's string is passed on by reference, so the dialog's changes land in it directly.
void AskString(const std::string& prompt, std::string& text) {
  AskString(Running().dialog, prompt, text);
}
void AskChar(const std::string& prompt, char& ch) { AskChar(Running().dialog, prompt, ch); }
void AskReal(const std::string& prompt, std::string& text, double& value) {
  AskReal(Running().dialog, prompt, text, value);
}

int TakeKey() { return TakeKey(Running()); }
bool KeyWaiting() { return KeyWaiting(Running()); }
void WaitMilliseconds(int ms) { WaitMilliseconds(Running(), ms); }
bool MainWindowActive() { return MainWindowActive(Running()); }
void ReportError(const std::string& messageCp1252) { ReportError(Running(), messageCp1252); }
// Another overload takes a Surface, and ReportMeasurement uses it for a picture of its own;
// Running() selects the kernel's.
void SaveScreenGif(const std::string& path, int x1, int y1, int x2, int y2) {
  SaveScreenGif(Running(), path, x1, y1, x2, y2);
}

}  // namespace kernel
