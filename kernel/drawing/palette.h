// The 256-entry palette, the sixteen colour-index variables and the fill state.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/drawing/surface.h"

namespace kernel {

extern const std::uint8_t BaseColorTable[16][3];  // 6-bit red, green, blue

void SetPaletteEntry(Surface& s, int index, int factor, int red, int green, int blue);
void InitPalette(Surface& s);
void ResetBaseColors(Surface& s);
void SetFillColor(Surface& s, int intensity, int color, int outline);

// Palette[index] for any int (indices outside 0..255 are clamped).
Color PaletteColor(const Surface& s, int index);

}  // namespace kernel
