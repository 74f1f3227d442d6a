// The kernel's drawing, text, dialog and key functions under their own names, acting on the
// running kernel (the one InitModules set up) and its main window's surface.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "kernel/window/fenstergraf.h"

namespace kernel {

int MaxX();  // client width - 1, read live
int MaxY();  // client height - 1, read live

void ClearScreen();
// Takes two end points, while FillBar below takes a corner with a width and a height.
void DrawLine(int x1, int y1, int x2, int y2, int color);
void FillBar(int x, int y, int width, int height);
void FillPolygon(int count, const Point* points);
void DrawEllipse(int x, int y, int rx, int ry);
void ShowBitmapFile(const std::string& path, int x, int y);

void SetPaletteEntry(int index, int factor, int red, int green, int blue);
void InitPalette();
void ResetBaseColors();
void SetFillColor(int intensity, int color, int outline);
Color PaletteColor(int index);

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
void MeasureLineMetrics();

// The order is left, right, top, bottom, not corner by corner; all four have the same type, so
// swapped arguments still compile.
void SetViewport(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
void SetWorldWindow(double xMin, double xMax, double yMin, double yMax);
// The result is a whole pixel, so taking it back through ScreenToWorldX gives x only to within a
// pixel's rounding.
std::int32_t WorldToScreenX(double x);
std::int32_t WorldToScreenY(double y);
double ScreenToWorldX(std::int32_t px);

void AskString(const std::string& prompt, std::string& text);
void AskChar(const std::string& prompt, char& ch);
// One question fills two variables of the caller: the text and the number.
void AskReal(const std::string& prompt, std::string& text, double& value);

int TakeKey();
bool KeyWaiting();
void WaitMilliseconds(int ms);
bool MainWindowActive();
// Expects Windows-1252; UTF-8 has to be converted first, or an umlaut's two bytes would count as
// two characters.
void ReportError(const std::string& messageCp1252);
// The second pair is a corner, not a size: the whole picture is 0, 0, MaxX(), MaxY(), so 639 on
// the right for a width of 640.
void SaveScreenGif(const std::string& path, int x1, int y1, int x2, int y2);

}  // namespace kernel
