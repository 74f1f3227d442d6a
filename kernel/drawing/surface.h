// A surface to draw on: the framebuffer with everything the primitives read and change
// (palette, fill and outline, text settings and cursor, viewport and world window). Every
// primitive and every text operation draws on the Surface it is given; the main window owns
// one, and a plot or a test can make its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kernel/drawing/canvas.h"

namespace kernel {

struct PaletteState {
  std::array<Color, 256> Palette{};                         // as displayed
  std::array<std::array<std::uint8_t, 4>, 256> PaletteRGB{};  // as requested: blue, green, red, 0

  // The colour-index variables (a program may reassign them for a while).
  int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGray = 7,
      DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
      LightMagenta = 13, Yellow = 14, White = 15;

  Color FillColor = MakeColor(255, 255, 255);
  int OutlineColor = 15;
  bool OutlineStyle = true;  // outlines on (solid pen) / off (clear pen)
};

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

struct WorldState {
  std::int32_t ViewLeft = 0, ViewRight = 0, ViewTop = 0, ViewBottom = 0;
  double WorldXMin = 0, WorldXMax = 0, WorldYMin = 0, WorldYMax = 0;
  double ScaleX = 0, ScaleY = 0;
};

struct Surface {
  Canvas canvas;
  PaletteState palette;
  TextState text;
  WorldState world;
  // "T" in the drawing font, as MeasureLineMetrics last measured it.
  int LineHeight = 0, CharWidth = 0;
  // The whole screen the surface belongs to: ClearScreen and the text cursor use it.
  int ScreenWidth = 0, ScreenHeight = 0;

  int MaxX() const { return canvas.width - 1; }  // width - 1, read live
  int MaxY() const { return canvas.height - 1; }
};

}  // namespace kernel
