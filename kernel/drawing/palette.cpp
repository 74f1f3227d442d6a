#include "kernel/drawing/palette.h"

#include <algorithm>
#include <cstdint>


namespace kernel {

const std::uint8_t BaseColorTable[16][3] = {
    {0, 0, 0},   {0, 0, 40},  {0, 40, 0},   {0, 40, 40},  {40, 7, 7},   {40, 0, 40},
    {40, 30, 0}, {49, 49, 49}, {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
    {63, 10, 10}, {44, 0, 63}, {63, 63, 18}, {63, 63, 63}};

namespace {

bool ValidIndex(int index) { return index >= 0 && index <= 255; }

// Intensity x 1.15 rounded half to even, done in integers: 1.15 has no exact binary
// form, and 210 x 1.15 must give 242, not 241.
int ScaleIntensity(int intensity) {
  if (intensity <= 0) return 0;
  if (intensity >= 222) return 255;
  const int num = intensity * 115;
  int k = num / 100;
  const int rem = num % 100;
  if (rem > 50 || (rem == 50 && (k % 2) != 0)) ++k;
  return std::min(k, 255);
}

// c / 255 x k to the nearest integer; 255 is odd, so no exact half arises.
int ScaleChannel(int c, int k) { return (2 * c * k + 255) / 510; }

}  // namespace

Color PaletteColor(const Surface& s, int index) {
  return s.palette.Palette[static_cast<std::size_t>(std::clamp(index, 0, 255))];
}

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// Products beyond a byte keep their low byte, as a colour byte would.
Rgb Scaled(int factor, int red, int green, int blue) {
  const auto times = [factor](int c) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(factor) * static_cast<unsigned>(c));
  };
  return {times(red), times(green), times(blue)};
}

void StoreEntry(PaletteState& p, int index, Color shown, Rgb c) {
  p.Palette[static_cast<std::size_t>(index)] = shown;
  p.PaletteRGB[static_cast<std::size_t>(index)] = {c.b, c.g, c.r, 0};
}

}  // namespace

void SetPaletteEntry(Surface& s, int index, int factor, int red, int green, int blue) {
  if (!ValidIndex(index)) return;  // no table outside 0..255 to write
  const Rgb c = Scaled(factor, red, green, blue);
  const Color requested = MakeColor(c.r, c.g, c.b);
  Canvas& canvas = s.canvas;
  if (canvas.Contains(0, 0)) {
    canvas.SetPixel(0, 0, requested);
    StoreEntry(s.palette, index, canvas.GetPixel(0, 0), c);
  } else {
    // A zero-size client area has no pixel to read back; the surface would show the
    // requested colour exactly anyway.
    StoreEntry(s.palette, index, requested, c);
  }
}

void InitPalette(Surface& s) {
  // The entries as SetPaletteEntry makes them, without writing and reading back the corner
  // pixel for each: the surface keeps every colour exactly, and the last entry set below
  // leaves that pixel as 257 calls would.
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* row = BaseColorTable[i % 16];
    const Rgb c = Scaled(4, row[0], row[1], row[2]);
    StoreEntry(s.palette, i, MakeColor(c.r, c.g, c.b), c);
  }
  PaletteState& p = s.palette;
  p.Black = 0; p.Blue = 1; p.Green = 2; p.Cyan = 3; p.Red = 4; p.Magenta = 5; p.Brown = 6;
  p.LightGray = 7; p.DarkGray = 8; p.LightBlue = 9; p.LightGreen = 10; p.LightCyan = 11;
  p.LightRed = 12; p.LightMagenta = 13; p.Yellow = 14; p.White = 15;
  SetPaletteEntry(s, 15, 1, 255, 255, 255);
  s.text.TextBackground = p.White;  // text on the new white
}

void ResetBaseColors(Surface& s) {
  PaletteState& p = s.palette;
  const struct {
    int index;
    Color color;
  } standard[16] = {
      {p.Black, MakeColor(0, 0, 0)},         {p.Blue, MakeColor(0, 0, 255)},
      {p.Green, MakeColor(0, 128, 0)},       {p.Cyan, MakeColor(0, 0, 128)},
      {p.Red, MakeColor(255, 0, 0)},         {p.Magenta, MakeColor(128, 0, 128)},
      {p.Brown, MakeColor(128, 0, 0)},       {p.LightGray, MakeColor(192, 192, 192)},
      {p.DarkGray, MakeColor(128, 128, 128)}, {p.LightBlue, MakeColor(0, 255, 255)},
      {p.LightGreen, MakeColor(0, 255, 0)},  {p.LightCyan, MakeColor(128, 128, 0)},
      {p.LightRed, MakeColor(0, 128, 128)},  {p.LightMagenta, MakeColor(255, 0, 255)},
      {p.Yellow, MakeColor(255, 255, 0)},    {p.White, MakeColor(255, 255, 255)}};
  for (const auto& s : standard) {
    if (ValidIndex(s.index)) p.Palette[static_cast<std::size_t>(s.index)] = s.color;
  }
}

void SetFillColor(Surface& s, int intensity, int color, int outline) {
  const int k = ScaleIntensity(intensity);
  const Color c = PaletteColor(s, color);
  s.palette.FillColor = MakeColor(ScaleChannel(ColorRed(c), k), ScaleChannel(ColorGreen(c), k),
                                     ScaleChannel(ColorBlue(c), k));
  s.canvas.brushColor = s.palette.FillColor;
  s.palette.OutlineStyle = outline != color;
  s.palette.OutlineColor = outline;
}

}  // namespace kernel
