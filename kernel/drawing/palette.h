// The 256-entry palette, the sixteen colour-index variables and the fill state.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/drawing/canvas.h"

namespace kernel {

extern const std::uint8_t BaseColorTable[16][3];  // 6-bit red, green, blue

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

extern PaletteState paletteState;

void SetPaletteEntry(int index, int factor, int red, int green, int blue);
void InitPalette();
void ResetBaseColors();
void SetFillColor(int intensity, int color, int outline);

// Palette[index] for any int (indices outside 0..255 are clamped).
Color PaletteColor(int index);

}  // namespace kernel
