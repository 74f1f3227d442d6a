/*
 * Pins down how a Surface's colour table behaves: filling it with standard colours or scaled 6-bit
 * rows, setting one entry, and mixing a fill colour by intensity. The functions under test take
 * the whole Surface and change its palette, text and canvas parts, so the tests call one and then
 * read those parts back. Each test starts from a fresh small white canvas, whose pixel (0, 0)
 * reveals whether a call drew on it. Fill colours are derived from table entries, so tests that
 * need real colours call InitPalette first.
 */
#include "kernel/drawing/palette.h"

#include <gtest/gtest.h>

namespace kernel {
namespace {

class PaletteTest : public ::testing::Test {
 protected:
  Surface surface;
  // These refer into surface, which has to be declared before them because members are initialised
  // in order of declaration.
  PaletteState& paletteState = surface.palette;
  TextState& textState = surface.text;

  void SetUp() override {
    surface.canvas.Resize(16, 8, MakeColor(255, 255, 255));
  }
};

TEST_F(PaletteTest, ResetBaseColorsStoresTheStandardColoursOnly) {
  ResetBaseColors(surface);
  const Color expected[16] = {
      MakeColor(0, 0, 0),       MakeColor(0, 0, 255),     MakeColor(0, 128, 0),
      MakeColor(0, 0, 128),     MakeColor(255, 0, 0),     MakeColor(128, 0, 128),
      MakeColor(128, 0, 0),     MakeColor(192, 192, 192), MakeColor(128, 128, 128),
      MakeColor(0, 255, 255),   MakeColor(0, 255, 0),     MakeColor(128, 128, 0),
      MakeColor(0, 128, 128),   MakeColor(255, 0, 255),   MakeColor(255, 255, 0),
      MakeColor(255, 255, 255)};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(paletteState.Palette[i], expected[i]) << i;
  for (int i = 16; i < 256; ++i) EXPECT_EQ(paletteState.Palette[i], 0u) << i;
  for (const auto& rgb : paletteState.PaletteRGB) EXPECT_EQ(rgb, (std::array<std::uint8_t, 4>{}));
  // No pixel is set or read.
  EXPECT_EQ(surface.canvas.GetPixel(0, 0), MakeColor(255, 255, 255));
}

TEST_F(PaletteTest, InitPaletteRepeatsTheBaseTableAndMakesWhitePure) {
  // A value that is not the expected one, so that the 15 checked below must come from InitPalette.
  textState.TextBackground = -1;
  paletteState.Black = 7;  // a program may have borrowed it
  InitPalette(surface);
  // The sixteen base rows, 6-bit red, green, blue.
  static const int base[16][3] = {{0, 0, 0},    {0, 0, 40},   {0, 40, 0},   {0, 40, 40},
                                  {40, 7, 7},   {40, 0, 40},  {40, 30, 0},  {49, 49, 49},
                                  {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
                                  {63, 10, 10}, {44, 0, 63},  {63, 63, 18}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    const int* row = base[i % 16];
    // Six-bit values are multiplied by 4, so 63 gives 252 and not 255. Entry 15 alone is raised to
    // pure white; its repeats 31, 47 and so on keep 252.
    const Color expected =
        i == 15 ? MakeColor(255, 255, 255) : MakeColor(4 * row[0], 4 * row[1], 4 * row[2]);
    EXPECT_EQ(paletteState.Palette[i], expected) << i;
    const auto& rgb = paletteState.PaletteRGB[i];
    // PaletteRGB holds blue, green, red, 0, the reverse of MakeColor's arguments: row 4 is {40, 7,
    // 7} and is stored as 28, 28, 160, 0.
    EXPECT_EQ(MakeColor(rgb[2], rgb[1], rgb[0]), expected) << i;
    EXPECT_EQ(rgb[3], 0) << i;
  }
  EXPECT_EQ(paletteState.Palette[31], MakeColor(252, 252, 252));
  EXPECT_EQ(paletteState.Palette[255], MakeColor(252, 252, 252));
  EXPECT_EQ(paletteState.Palette[16], paletteState.Palette[0]);
  EXPECT_EQ(paletteState.PaletteRGB[4], (std::array<std::uint8_t, 4>{28, 28, 160, 0}));
  EXPECT_EQ(paletteState.Palette[4], MakeColor(160, 28, 28));
  EXPECT_EQ(paletteState.Black, 0);
  EXPECT_EQ(textState.TextBackground, 15);
  EXPECT_EQ(surface.canvas.GetPixel(0, 0), MakeColor(255, 255, 255));
}

TEST_F(PaletteTest, SetPaletteEntryReadsThePixelBackAndLeavesIt) {
  surface.canvas.penColor = 11;
  surface.canvas.brushColor = 22;
  // The third argument multiplies the channels: 2 times (10, 20, 30) gives (20, 40, 60).
  SetPaletteEntry(surface, 40, 2, 10, 20, 30);
  EXPECT_EQ(paletteState.Palette[40], MakeColor(20, 40, 60));
  EXPECT_EQ(surface.canvas.GetPixel(0, 0), MakeColor(20, 40, 60));
  EXPECT_EQ(paletteState.PaletteRGB[40], (std::array<std::uint8_t, 4>{60, 40, 20, 0}));
  EXPECT_EQ(surface.canvas.penColor, 11u);
  EXPECT_EQ(surface.canvas.brushColor, 22u);
}

TEST_F(PaletteTest, SetPaletteEntryWithoutAPixelStoresTheRequestedColour) {
  // An empty canvas has no pixel to read back, so the entry must come from the arguments: 4 times
  // (1, 2, 3).
  surface.canvas.Resize(0, 0, 0);
  SetPaletteEntry(surface, 3, 4, 1, 2, 3);
  EXPECT_EQ(paletteState.Palette[3], MakeColor(4, 8, 12));
  EXPECT_EQ(paletteState.PaletteRGB[3], (std::array<std::uint8_t, 4>{12, 8, 4, 0}));
}

TEST_F(PaletteTest, IndicesOutsideTheTableAreHarmless) {
  InitPalette(surface);
  // A copy, not a reference, since auto drops it; otherwise the comparisons below would compare
  // the state with itself.
  const auto before = paletteState;
  SetPaletteEntry(surface, -1, 1, 9, 9, 9);
  SetPaletteEntry(surface, 256, 1, 9, 9, 9);
  EXPECT_EQ(paletteState.Palette, before.Palette);
  EXPECT_EQ(paletteState.PaletteRGB, before.PaletteRGB);
  // Reads clamp to the nearest end of the table, while writes outside it are ignored.
  EXPECT_EQ(PaletteColor(surface, -5), paletteState.Palette[0]);
  EXPECT_EQ(PaletteColor(surface, 1000), paletteState.Palette[255]);
  SetFillColor(surface, 255, 4000, 4000);
  EXPECT_EQ(paletteState.FillColor, paletteState.Palette[255]);
}

// One call and its result; outlined is expected exactly where outline differs from color.
struct FillCase {
  int intensity, color, outline;
  Color fill;
  bool outlined;
};

// The factor is 1.15 times the intensity, held to 0..255, with ties going to the even neighbour.
// For intensity 100 it is 115, so red 160 becomes 160 * 115 / 255 = 72.2, stored as 72.
TEST_F(PaletteTest, SetFillColorScalesRoundsAndSetsTheBrush) {
  InitPalette(surface);
  // White shows the factor k itself in every channel.
  const FillCase cases[] = {
      {255, 4, 4, MakeColor(160, 28, 28), false},
      {100, 4, 15, MakeColor(72, 13, 13), true},
      {10, 15, 15, MakeColor(12, 12, 12), false},     // 11.5 -> 12
      {30, 15, 15, MakeColor(34, 34, 34), false},     // 34.5 -> 34
      {210, 15, 15, MakeColor(242, 242, 242), false}, // 241.5 -> 242
      {221, 15, 15, MakeColor(254, 254, 254), false},
      {222, 15, 15, MakeColor(255, 255, 255), false},
      {1000, 15, 15, MakeColor(255, 255, 255), false},
      {0, 15, 15, MakeColor(0, 0, 0), false},
      {-30, 15, 15, MakeColor(0, 0, 0), false},
      {255, 14, 14, MakeColor(252, 252, 72), false},
  };
  for (const FillCase& c : cases) {
    // Reset for each case, so that a brush left from the previous one cannot pass.
    surface.canvas.brushColor = 1;
    SetFillColor(surface, c.intensity, c.color, c.outline);
    EXPECT_EQ(paletteState.FillColor, c.fill) << c.intensity << " " << c.color;
    EXPECT_EQ(surface.canvas.brushColor, c.fill) << c.intensity;
    EXPECT_EQ(paletteState.OutlineStyle, c.outlined) << c.intensity;
    EXPECT_EQ(paletteState.OutlineColor, c.outline) << c.intensity;
  }
}

}  // namespace
}  // namespace kernel
