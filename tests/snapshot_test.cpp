#include "kernel/drawing/snapshot.h"

#include <gif_lib.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gif/gif.h"
#include "kernel/drawing/surface.h"

namespace kernel {
namespace {

namespace fs = std::filesystem;

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> colours;  // red, green, blue
  std::vector<std::uint8_t> pixels;
};

Decoded Decode(const std::string& path) {
  int err = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &err);
  if (g == nullptr) throw std::runtime_error("giflib cannot open the file");
  if (DGifSlurp(g) != GIF_OK || g->ImageCount != 1 || g->SColorMap == nullptr) {
    DGifCloseFile(g, &err);
    throw std::runtime_error("giflib cannot decode the file");
  }
  Decoded d;
  d.width = g->SavedImages[0].ImageDesc.Width;
  d.height = g->SavedImages[0].ImageDesc.Height;
  for (int i = 0; i < g->SColorMap->ColorCount; ++i) {
    const GifColorType c = g->SColorMap->Colors[i];
    d.colours.insert(d.colours.end(), {c.Red, c.Green, c.Blue});
  }
  const GifByteType* r = g->SavedImages[0].RasterBits;
  d.pixels.assign(r, r + static_cast<std::size_t>(d.width) * d.height);
  DGifCloseFile(g, &err);
  return d;
}

// The palette as the program sets it up on a true-colour display, but with entry 7 shown
// in a colour other than the one requested, as on a display with fewer colours.
void SetUpPalette(PaletteState& paletteState) {
  paletteState = PaletteState{};
  static const int base[16][3] = {{0, 0, 0},    {0, 0, 40},   {0, 40, 0},   {0, 40, 40},
                                  {40, 7, 7},   {40, 0, 40},  {40, 30, 0},  {49, 49, 49},
                                  {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
                                  {63, 10, 10}, {44, 0, 63},  {63, 63, 18}, {63, 63, 63}};
  for (int i = 0; i < 256; ++i) {
    const int r = 4 * base[i % 16][0], g = 4 * base[i % 16][1], b = 4 * base[i % 16][2];
    paletteState.Palette[i] = MakeColor(r, g, b);
    paletteState.PaletteRGB[i] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(r), 0};
  }
  paletteState.Palette[15] = MakeColor(255, 255, 255);
  paletteState.PaletteRGB[15] = {255, 255, 255, 0};
  paletteState.Palette[7] = MakeColor(192, 192, 192);  // requested 196, 196, 196
}

class SnapshotTest : public ::testing::Test {
 protected:
  Surface surface;
  PaletteState& paletteState = surface.palette;

  void SetUp() override {
    char tmpl[] = "/tmp/snapshot_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    SetUpPalette(paletteState);
    Canvas& c = surface.canvas;
    c.Resize(48, 20, MakeColor(0, 0, 0));
    // A band of each base colour, a 252-grey pixel, a shaded colour and two odd values.
    for (int i = 0; i < 16; ++i) c.FillRect(i * 3, 0, i * 3 + 3, 10, paletteState.Palette[i]);
    c.SetPixel(1, 12, MakeColor(252, 252, 252));
    c.FillRect(10, 12, 20, 15, MakeColor(72, 13, 13));
    c.SetPixel(30, 15, MakeColor(196, 196, 196));  // entry 7 no longer shows it, entry 23 does
    c.SetPixel(31, 15, 0xFF000000u);               // black with a stray high byte
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(SnapshotTest, PixelsBecomeTheLowestPaletteIndexShowingTheirColour) {
  struct Case {
    int x, y;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0},    {4, 3, 1},     {46, 9, 15},  {21, 5, 7},   {1, 12, 31},  {12, 13, 255},
      {30, 15, 23},  {31, 15, 255}, {40, 19, 0}, {-1, 0, 0},   {48, 0, 0},   {0, 20, 0},
  };
  const std::string path = Path("a.gif");
  // A rectangle reaching past the canvas on every side: outside pixels read as black.
  SaveScreenGif(surface, path, -2, -3, 49, 21);
  const Decoded d = Decode(path);
  ASSERT_EQ(d.width, 52);
  ASSERT_EQ(d.height, 25);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(d.pixels[static_cast<std::size_t>(c.y + 3) * 52 + (c.x + 2)], c.index);
    EXPECT_EQ(GifPixelSource(surface, c.x, c.y), c.index);
  }
  // Every pixel against a plain search of the palette.
  int wrong = 0;
  for (int y = -3; y <= 21; ++y) {
    for (int x = -2; x <= 49; ++x) {
      const Color px = surface.canvas.GetPixel(x, y);
      int want = 255;
      for (int i = 255; i >= 0; --i) {
        if (paletteState.Palette[i] == px) want = i;
      }
      wrong += d.pixels[static_cast<std::size_t>(y + 3) * 52 + (x + 2)] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SnapshotTest, TheColourTableHoldsTheColoursAsRequested) {
  const std::string path = Path("a.gif");
  SaveScreenGif(surface, path, 0, 0, 47, 19);
  const Decoded d = Decode(path);
  // The save reads the pixels through the surface's pixel source.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 48; ++x) {
      ASSERT_EQ(d.pixels[static_cast<std::size_t>(y) * 48 + x], GifPixelSource(surface, x, y))
          << x << ", " << y;
    }
  }
  // The file's table, and the table a film of the surface gets, hold the requested colours.
  const gif::ColorTable table = GifColorTableOf(surface);
  ASSERT_EQ(d.colours.size(), 768u);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.colours[i * 3 + 0], paletteState.PaletteRGB[i][2]);
    EXPECT_EQ(d.colours[i * 3 + 1], paletteState.PaletteRGB[i][1]);
    EXPECT_EQ(d.colours[i * 3 + 2], paletteState.PaletteRGB[i][0]);
    EXPECT_EQ(table[i * 3 + 0], paletteState.PaletteRGB[i][2]);
    EXPECT_EQ(table[i * 3 + 1], paletteState.PaletteRGB[i][1]);
    EXPECT_EQ(table[i * 3 + 2], paletteState.PaletteRGB[i][0]);
  }
  EXPECT_EQ(d.colours[7 * 3], 196);  // requested, while the screen shows 192
  EXPECT_EQ(d.colours[15 * 3], 255);
  EXPECT_EQ(d.colours[255 * 3], 252);
}

TEST_F(SnapshotTest, APaletteChangedBetweenSavesIsHonoured) {
  const std::string path = Path("a.gif");
  SaveScreenGif(surface, path, 0, 0, 47, 19);
  EXPECT_EQ(Decode(path).pixels[4], 1);
  // Entry 200 now shows the shaded colour; entry 1 no longer shows blue.
  paletteState.Palette[200] = MakeColor(72, 13, 13);
  paletteState.Palette[1] = MakeColor(1, 2, 3);
  SaveScreenGif(surface, path, 0, 0, 47, 19);
  const Decoded d = Decode(path);
  EXPECT_EQ(d.pixels[4], 17);  // the next entry showing blue
  EXPECT_EQ(d.pixels[13 * 48 + 12], 200);
  EXPECT_EQ(GifPixelSource(surface, 12, 13), 200);
  EXPECT_EQ(GifPixelSource(surface, 4, 0), 17);
}

TEST_F(SnapshotTest, AFailedSaveReportsTheFile) {
  const std::string path = Path("missing/a.gif");
  try {
    SaveScreenGif(surface, path, 0, 0, 47, 19);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Datei nicht gefunden: " + path);
  }
  // The palette lookup of the failed save must not leak into later reads.
  paletteState.Palette[0] = MakeColor(9, 9, 9);
  EXPECT_EQ(GifPixelSource(surface, 40, 19), 16);
}

}  // namespace
}  // namespace kernel
