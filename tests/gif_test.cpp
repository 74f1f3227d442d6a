/*
 * Saves rectangles of generated pixels as GIF files and checks the bytes at fixed offsets, the
 * picture giflib decodes, and the LZW codes reported to an observer while saving. The pixel
 * sources and the observer are plain functions or lambdas working on globals, so the image, the
 * throw counter or the extents must be set before the save that uses them. The fixture gives each
 * of its tests a fresh folder and a colour table. Tests of refused or broken saves list the folder
 * before and after, so a leftover temporary file shows up as well as a lost one.
 */
#include "gif/gif.h"

#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ioerror.h"

namespace gif {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- pixel sources ----

struct Image {
  int width = 0, height = 0;
  // Row by row from the top, width * height palette indices.
  Bytes pixels;
};
// Save replaces it, while SaveImage expects the test to have set it. It keeps the last image
// afterwards, so a test can compare a decoded file with it.
Image gImage;  // what ImagePixel serves

// A row source made of a source of single pixels.
RowSource PixelRows(std::uint8_t (*pixel)(int x, int y)) {
  // Calls the pixel function once per pixel from left to right, which the countdown in
  // ThrowingSource and the extents in PatternSource rely on.
  return [pixel](int x, int y, int width, std::uint8_t* out) {
    for (int i = 0; i < width; ++i) out[i] = pixel(x + i, y);
  };
}

std::uint8_t ImagePixel(int x, int y) {
  // A read outside the image is recorded as a failure and answered with 0, so the save goes on
  // instead of indexing past the vector.
  if (x < 0 || y < 0 || x >= gImage.width || y >= gImage.height) {
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") read outside the image";
    return 0;
  }
  return gImage.pixels[static_cast<std::size_t>(y) * gImage.width + x];
}

// Defined for every int pair, so any rectangle can be checked against it.
std::uint8_t PatternAt(int x, int y) {
  // Unsigned arithmetic wraps, where int products would overflow near INT_MIN and INT_MAX. The
  // shifted term keeps columns 256 apart from being equal, so a misplaced part of a wide row is
  // noticed: x = 32, y = 0 gives 224 ^ 1 = 225.
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  return static_cast<std::uint8_t>((ux * 7u) ^ (uy * 13u) ^ (ux >> 5));
}
long long gMinX, gMinY, gMaxX, gMaxY;  // extent of the pixels PatternSource was asked for
std::uint8_t PatternSource(int x, int y) {
  gMinX = std::min<long long>(gMinX, x);
  gMinY = std::min<long long>(gMinY, y);
  gMaxX = std::max<long long>(gMaxX, x);
  gMaxY = std::max<long long>(gMaxY, y);
  return PatternAt(x, y);
}

int gThrowAfter = 0;  // ThrowingSource fails on this call
std::uint8_t ThrowingSource(int x, int y) {
  // Counts down before testing: a start of 1500 lets 1499 pixels through and throws on the next.
  // After the throw the counter goes negative, so later calls succeed.
  if (--gThrowAfter == 0) throw std::runtime_error("source failed");
  return PatternAt(x, y);
}

Image Noise(int w, int h, unsigned seed, int colours = 256) {
  Image im{w, h, Bytes(static_cast<std::size_t>(w) * h)};
  // The standard fixes the output of mt19937, so a seed stands for the same image everywhere and
  // the expected code counts stay stable. Fewer colours mean longer repeats and a string table
  // that fills more slowly.
  std::mt19937 rng(seed);
  for (auto& p : im.pixels) p = static_cast<std::uint8_t>(rng() % colours);
  return im;
}

// Large flat areas with a few shapes and a thin line, as the simulation's screen looks.
Image Scene(int w, int h) {
  Image im{w, h, Bytes(static_cast<std::size_t>(w) * h, 0)};
  auto at = [&](int x, int y) -> std::uint8_t& { return im.pixels[static_cast<std::size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Later shapes overwrite earlier ones, so the order decides what shows: bottom area, large
      // disc, small disc, then the diagonal on top.
      if (y > h * 3 / 4) at(x, y) = 7;
      const int dx = x - w / 2, dy = y - h / 3;
      if (dx * dx + dy * dy < (h / 6) * (h / 6)) at(x, y) = 14;
      const int ex = x - w / 5, ey = y - h / 2;
      if (ex * ex + ey * ey < 100) at(x, y) = 9;
      if (x == y) at(x, y) = 15;
    }
  }
  // The test on h keeps the row h - 5 inside the image; the scene of height 1 would otherwise
  // write to row -4.
  for (int x = 10; h > 5 && x < w && x < 300; x += 9) at(x, h - 5) = static_cast<std::uint8_t>(x & 15);
  return im;
}

// ---- code observer ----

struct Code {
  int code, width;
};
std::vector<Code> gCodes;
// Options for a save whose codes are gathered in gCodes.
SaveOptions RecordCodes() {
  // Clearing happens when the options are made, not when the save starts, so call this anew for
  // each watched save or the codes of two saves run together.
  gCodes.clear();
  return SaveOptions{[](int code, int width) { gCodes.push_back({code, width}); }};
}

// ---- files ----

Bytes ReadFile(const fs::path& p) {
  // A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
  // comparison.
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next call looks at the file.
  std::ofstream(p, std::ios::binary) << text;
}

// Full paths, subfolders included, in a set so that the directory's own order does not matter. It
// compares names only; contents need ReadFile.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

struct Decoded {
  std::string version;
  int screenWidth = 0, screenHeight = 0;
  // The starting values differ from what the tests expect, so a file without an image cannot pass
  // by default.
  int left = -1, top = -1, width = 0, height = 0;
  bool interlaced = true, localMap = true;
  Bytes colours;  // red, green, blue of the global table
  Bytes pixels;
};

Decoded Decode(const fs::path& p) {
  int err = 0;
  GifFileType* g = DGifOpenFileName(p.c_str(), &err);
  if (g == nullptr) throw std::runtime_error(std::string("giflib cannot open: ") + GifErrorString(err));
  if (DGifSlurp(g) != GIF_OK) {
    // The error code is copied first because closing frees g.
    const int e = g->Error;
    DGifCloseFile(g, &err);
    throw std::runtime_error(std::string("giflib cannot decode: ") + GifErrorString(e));
  }
  Decoded d;
  const Bytes head = ReadFile(p);
  // The signature is taken from the raw file: six bytes such as GIF87a.
  d.version.assign(head.begin(), head.begin() + 6);
  d.screenWidth = g->SWidth;
  d.screenHeight = g->SHeight;
  if (g->SColorMap) {
    for (int i = 0; i < g->SColorMap->ColorCount; ++i) {
      const GifColorType c = g->SColorMap->Colors[i];
      d.colours.insert(d.colours.end(), {c.Red, c.Green, c.Blue});
    }
  }
  // These are EXPECT checks because ASSERT cannot be used in a function that returns a value; the
  // condition below guards the access instead.
  EXPECT_EQ(g->ImageCount, 1);
  EXPECT_EQ(g->ExtensionBlockCount, 0);
  if (g->ImageCount >= 1) {
    const SavedImage& im = g->SavedImages[0];
    d.left = im.ImageDesc.Left;
    d.top = im.ImageDesc.Top;
    d.width = im.ImageDesc.Width;
    d.height = im.ImageDesc.Height;
    d.interlaced = im.ImageDesc.Interlace;
    d.localMap = im.ImageDesc.ColorMap != nullptr;
    // The pixels are copied, since closing the file frees the raster.
    d.pixels.assign(im.RasterBits, im.RasterBits + static_cast<std::size_t>(d.width) * d.height);
  }
  DGifCloseFile(g, &err);
  return d;
}

// Walks the image data sub-blocks of one of our files. Returns the data bytes and the
// count of each sub-block; checks the terminator and trailer end the file.
struct Blocks {
  Bytes data;
  std::vector<int> counts;
};
Blocks WalkBlocks(const Bytes& file) {
  Blocks b;
  // The first sub-block follows 13 bytes of header and screen descriptor, 768 of colour table, 10
  // of image descriptor and the code size byte: 13 + 768 + 10 + 1 = 792. This holds only for files
  // with a full global table and no extensions.
  std::size_t pos = 792;
  EXPECT_GE(file.size(), pos + 2);
  EXPECT_EQ(file[791], 8) << "LZW minimum code size";
  // A count of 0 is the block terminator, so the loop stops with pos on it.
  while (pos < file.size() && file[pos] != 0) {
    const int n = file[pos];
    EXPECT_LE(pos + 1 + n, file.size());
    // A count that reaches past the end stops the walk before the copy below would read outside
    // the file.
    if (pos + 1 + n > file.size()) break;
    b.counts.push_back(n);
    b.data.insert(b.data.end(), file.begin() + pos + 1, file.begin() + pos + 1 + n);
    pos += 1 + n;
  }
  EXPECT_EQ(pos + 2, file.size()) << "block terminator and trailer must end the file";
  if (pos + 2 == file.size()) {
    EXPECT_EQ(file[pos], 0x00);
    EXPECT_EQ(file[pos + 1], 0x3B);
  }
  // The last sub-block may be short. Writing i + 1 on the left keeps an empty list from wrapping
  // size() - 1 around.
  for (std::size_t i = 0; i + 1 < b.counts.size(); ++i) {
    EXPECT_EQ(b.counts[i], 255) << "sub-block " << i << " of " << b.counts.size();
  }
  return b;
}

class GifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable array. The
    // unique name keeps test processes running side by side out of each other's folders.
    char tmpl[] = "/tmp/gif_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // 5 is odd, so 256 neighbouring bytes are all different and a shifted entry or swapped channel
    // is visible; entry 0 is 1, 6, 11.
    for (int i = 0; i < 768; ++i) colors_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 5 + 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Saves `im` whole and returns the file's bytes.
  Bytes Save(const Image& im, const std::string& name = "out.gif", const SaveOptions& options = {}) {
    // The image must be in place before saving, because ImagePixel reads gImage. The corners are
    // inclusive, hence the - 1 on each size. Passing gImage itself is fine: it is just assigned to
    // itself.
    gImage = im;
    SaveGifRect(Path(name), 0, 0, im.width - 1, im.height - 1, colors_, PixelRows(ImagePixel), options);
    return ReadFile(Path(name));
  }
  // Saves the rectangle of the current gImage.
  void SaveImage(const std::string& path, int x1, int y1, int x2, int y2) {
    // Takes the path as it stands, without adding the test folder, so the error cases can pass an
    // empty or overlong one.
    SaveGifRect(path, x1, y1, x2, y2, colors_, PixelRows(ImagePixel));
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  ColorTable colors_;
};

// ---- byte-exact files ----

TEST_F(GifTest, SmallImagesAreWrittenByteForByte) {
  struct Case {
    const char* name;
    Image image;
    Bytes subBlock;  // count and data of the single sub-block
  };
  // The codes are packed from the lowest bit up, 9 bits each. One pixel of index 0 gives 256, 0,
  // 257: bit 8 of the first is byte 1 = 01, and bits 18 and 26 of the stream make bytes 2 and 3 =
  // 04. Four pixels of index 1 give 256, 1, 258, 1, 257, where 258 is the string "1 1" used while
  // it is only just being defined; 45 bits fill 6 bytes.
  const Case cases[] = {
      {"one pixel of index 0", {1, 1, {0}}, {0x04, 0x00, 0x01, 0x04, 0x04}},
      {"one pixel of index 15", {1, 1, {15}}, {0x04, 0x00, 0x1F, 0x04, 0x04}},
      {"four pixels of index 1", {4, 1, {1, 1, 1, 1}}, {0x06, 0x00, 0x03, 0x08, 0x0C, 0x10, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Save(c.image);
    // Sizes are two bytes, low one first, so the small widths here fit in the first byte. 0xF7
    // announces a global table of 256 entries.
    Bytes expected = {'G', 'I', 'F', '8', '7', 'a', static_cast<std::uint8_t>(c.image.width), 0,
                      1, 0, 0xF7, 0, 0};
    expected.insert(expected.end(), colors_.begin(), colors_.end());
    expected.insert(expected.end(),
                    {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(c.image.width), 0, 1, 0, 0, 0x08});
    expected.insert(expected.end(), c.subBlock.begin(), c.subBlock.end());
    expected.insert(expected.end(), {0x00, 0x3B});
    EXPECT_EQ(file, expected);
  }
  // 792 bytes before the data, 5 for the count and its 4 bytes, 2 for terminator and trailer.
  EXPECT_EQ(Save({1, 1, {0}}).size(), 799u);
}

TEST_F(GifTest, TheDefaultColourTableRepeatsTheBaseColours) {
  // Levels run from 0 to 63 and are multiplied by 4 in the file, so full brightness is 252, not
  // 255.
  static const int base[16][3] = {{0, 0, 0},    {0, 0, 40},   {0, 40, 0},   {0, 40, 40},
                                  {40, 7, 7},   {40, 0, 40},  {40, 30, 0},  {49, 49, 49},
                                  {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
                                  {63, 10, 10}, {44, 0, 63},  {63, 63, 18}, {63, 63, 63}};
  colors_ = DefaultColorTable();
  const Bytes file = Save(Noise(16, 16, 3));
  ASSERT_GE(file.size(), 781u);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The 16 colours repeat through the table: entry 17 equals entry 1, with a blue of 4 * 40 =
      // 160.
      EXPECT_EQ(file[13 + i * 3 + c], 4 * base[i % 16][c]) << "entry " << i << " channel " << c;
    }
  }
  EXPECT_EQ(file[13 + 15 * 3], 252);
  EXPECT_EQ(Decode(Path("out.gif")).colours, Bytes(file.begin() + 13, file.begin() + 781));
}

// Up to GIF's own limit of 65535 per side (or the options' smaller one) a rectangle is saved
// whole; beyond it, its top left.
TEST_F(GifTest, LargeRectanglesAreCroppedToTheirTopLeftPart) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, width, height;
    // Rows that leave these two out get the format's own limits.
    int maxWidth = kMaxWidth, maxHeight = kMaxHeight;
  };
  // The corners are inclusive, so -5 to 65529 is exactly 65535 columns. Across the whole int range
  // the width is 2^32, too large for an int, and the saved part must still start at INT_MIN.
  const Case cases[] = {
      {"2000 x 1500, whole", 3, 5, 2002, 1504, 2000, 1500},
      {"65535 wide, whole", -5, 0, 65529, 1, 65535, 2},
      {"65536 high", 0, 7, 2, 65542, 3, 65535},
      {"the whole int range across", INT_MIN, 0, INT_MAX, 2, 65535, 3},
      {"the whole int range down", 0, INT_MIN, 1, INT_MAX, 2, 65535},
      {"at the end of the int range", INT_MAX - 4, INT_MAX - 2, INT_MAX, INT_MAX, 5, 3},
      {"negative origin", -7, -9, 2, 0, 10, 10},
      {"limited to 40 x 30", 3, 5, 102, 84, 40, 30, 40, 30},
      {"limited in one direction", -4, 2, 5, 21, 10, 7, 10, 7},
      {"limits above the size", 0, 0, 9, 4, 10, 5, 11, 600},
      {"limits below 1 taken as 1", 2, 2, 9, 9, 1, 1, 0, -5},
      {"limits beyond GIF's taken as GIF's", 0, 0, 65536, 0, 65535, 1, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at the opposite extremes lets the first pixel set both ends of the extent.
    gMinX = gMinY = LLONG_MAX;
    gMaxX = gMaxY = LLONG_MIN;
    const std::string path = Path("crop.gif");
    SaveOptions options;
    options.maxWidth = c.maxWidth;
    options.maxHeight = c.maxHeight;
    SaveGifRect(path, c.x1, c.y1, c.x2, c.y2, colors_, PixelRows(PatternSource), options);
    // The extents show that the crop starts at the top left and that no pixel outside it was
    // requested.
    EXPECT_EQ(gMinX, c.x1);
    EXPECT_EQ(gMinY, c.y1);
    // Widened first, because INT_MAX - 4 + 5 would overflow an int before the 1 is taken off.
    EXPECT_EQ(gMaxX, static_cast<long long>(c.x1) + c.width - 1);
    EXPECT_EQ(gMaxY, static_cast<long long>(c.y1) + c.height - 1);

    const Bytes file = ReadFile(path);
    ASSERT_GT(file.size(), 792u);
    // Reads a 16-bit value, low byte first. Offsets 6 and 8 hold the screen size; 782 to 788 hold
    // the image's left, top, width and height after the separator at 781.
    auto word = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    EXPECT_EQ(word(6), c.width);
    EXPECT_EQ(word(8), c.height);
    EXPECT_EQ(word(782), 0);
    EXPECT_EQ(word(784), 0);
    EXPECT_EQ(word(786), c.width);
    EXPECT_EQ(word(788), c.height);

    const Decoded d = Decode(path);
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    // Differences are counted and checked once, so a broken image of 3,000,000 pixels gives one
    // failure rather than one per pixel.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        wrong += d.pixels[static_cast<std::size_t>(y) * c.width + x] != PatternAt(c.x1 + x, c.y1 + y);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// ---- round trips through giflib ----

TEST_F(GifTest, ImagesSurviveARoundTripThroughGiflib) {
  struct Case {
    const char* name;
    Image image;
    int minClearCodes;  // besides the one that opens the stream
  };
  // The clear-code minimum follows from the table size: about 3838 codes fill it, and noise of 256
  // colours needs nearly a code per pixel. The 7680 pixels of 1280 x 6 therefore force at least
  // one clear, the 60000 of 300 x 200 many more.
  const Case cases[] = {
      {"small noise", Noise(37, 23, 1), 0},
      {"noise of four colours", Noise(200, 150, 2, 4), 0},
      {"scene with flat areas", Scene(640, 400), 0},
      {"full-size scene", Scene(1280, 1024), 0},
      {"noise forcing several clear codes", Noise(300, 200, 4), 3},
      {"width 1", Noise(1, 900, 5, 3), 0},
      {"width 1280", Noise(1280, 6, 6), 1},
      {"height 1", Scene(1280, 1), 0},
      {"full-HD scene", Scene(1920, 1080), 0},
      {"width 4000", Noise(4000, 3, 8), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Save(c.image, "out.gif", RecordCodes());
    const Decoded d = Decode(Path("out.gif"));
    EXPECT_EQ(d.version, "GIF87a");
    EXPECT_EQ(d.screenWidth, c.image.width);
    EXPECT_EQ(d.screenHeight, c.image.height);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.top, 0);
    EXPECT_FALSE(d.interlaced);
    EXPECT_FALSE(d.localMap);
    EXPECT_EQ(d.colours, Bytes(colors_.begin(), colors_.end()));
    ASSERT_EQ(d.width, c.image.width);
    ASSERT_EQ(d.height, c.image.height);
    EXPECT_TRUE(d.pixels == c.image.pixels) << "decoded pixels differ";
    // Called for the checks it makes on the block structure; the result is not needed.
    WalkBlocks(file);
    int clears = 0;
    // Starts at 1 to skip the clear code that opens the stream.
    for (std::size_t i = 1; i < gCodes.size(); ++i) clears += gCodes[i].code == 256;
    EXPECT_GE(clears, c.minClearCodes);
  }
}

TEST_F(GifTest, SubBlocksAreFullUpToTheLast) {
  // Sizes chosen so the data ends inside a block and, for some, close to a block boundary.
  for (int height = 1; height <= 40; ++height) {
    SCOPED_TRACE(height);
    // Each height has its own seed. 23 pixels make about 29 data bytes, and 920 pixels more than
    // four full blocks, so the length passes several boundaries on the way.
    const Blocks b = WalkBlocks(Save(Noise(23, height, 100 + height)));
    ASSERT_FALSE(b.counts.empty());
    EXPECT_GE(b.counts.back(), 1);
    EXPECT_LE(b.counts.back(), 255);
  }
}

// ---- the code stream ----

// Reads the codes back from the raw bytes at the widths the encoder reported.
std::vector<int> ReadCodes(const Bytes& data, const std::vector<Code>& widths) {
  std::vector<int> codes;
  std::size_t bit = 0;
  for (const Code& c : widths) {
    // Codes may straddle bytes, so each is put together bit by bit, lowest first. The bytes 00 01
    // 04 04 at width 9 give 256, 0, 257.
    int v = 0;
    for (int i = 0; i < c.width; ++i, ++bit) {
      // Data that ends early returns the whole codes read so far, and the caller's comparison then
      // fails.
      if (bit / 8 >= data.size()) return codes;
      v |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    }
    codes.push_back(v);
  }
  // Rounded up, since the last byte may be only partly used.
  EXPECT_EQ((bit + 7) / 8, data.size()) << "data bytes beyond the last code";
  return codes;
}

TEST_F(GifTest, TableFullGivesAClearCodeAt12BitsThenCodesAt9Bits) {
  const Bytes file = Save(Noise(100, 100, 7), "out.gif", RecordCodes());

  // Makes sure the indices up to 3840 used below exist.
  ASSERT_GT(gCodes.size(), 3845u);
  EXPECT_EQ(gCodes[0].code, 256);
  EXPECT_EQ(gCodes[0].width, 9);
  // One code is written for each string stored: 258 .. 4095 are 3838 strings.
  int counts[13] = {};
  for (std::size_t i = 1; i <= 3838; ++i) {
    ASSERT_NE(gCodes[i].code, 256) << "early clear code at " << i;
    // The bounds are asserted before the width is used as an index into counts.
    ASSERT_GE(gCodes[i].width, 9);
    ASSERT_LE(gCodes[i].width, 12);
    ++counts[gCodes[i].width];
  }
  // Code i is followed by storing string 257 + i, and the width grows once that number needs
  // another bit. After code 255 string 512 is stored, so code 256 is the first at 10 bits;
  // likewise 1024 after code 767 and 2048 after code 1791. The remaining 2047 codes have 12 bits.
  EXPECT_EQ(counts[9], 255);
  EXPECT_EQ(counts[10], 512);
  EXPECT_EQ(counts[11], 1024);
  EXPECT_EQ(counts[12], 2047);
  // String 4095 was the last to fit, so the clear code comes next, still at 12 bits, and the code
  // after it is back at 9.
  EXPECT_EQ(gCodes[3839].code, 256);
  EXPECT_EQ(gCodes[3839].width, 12);
  EXPECT_EQ(gCodes[3840].width, 9);
  EXPECT_EQ(gCodes.back().code, 257);
  EXPECT_EQ(gCodes.back().width, gCodes[gCodes.size() - 2].width);

  std::vector<int> expected;
  for (const Code& c : gCodes) expected.push_back(c.code);
  // Ties the observer to the file: the reported codes must be the ones found in the data bytes.
  EXPECT_EQ(ReadCodes(WalkBlocks(file).data, gCodes), expected);
  EXPECT_TRUE(Decode(Path("out.gif")).pixels == gImage.pixels);
}

TEST_F(GifTest, RowsLeaveNoMarkInTheCodeStream) {
  // The same pixels as one row or as many give the same image data.
  const Image wide = Noise(600, 1, 9, 5);
  // 600 pixels in one row become 30 rows of 20; the pixel order is unchanged.
  Image tall = wide;
  tall.width = 20;
  tall.height = 30;
  const Bytes a = Save(wide, "wide.gif");
  const Bytes b = Save(tall, "tall.gif");
  ASSERT_GT(a.size(), 792u);
  // Compared from the code size byte on, because the headers before it hold the different sizes.
  EXPECT_EQ(Bytes(a.begin() + 791, a.end()), Bytes(b.begin() + 791, b.end()));
}

// ---- saves side by side ----

// Each save has its own tables and observer: a still saved from inside another's row source,
// as a snapshot taken while a file is written, leaves the outer file as it would be alone.
TEST_F(GifTest, ASaveMadeDuringAnotherLeavesBothWhole) {
  const Image outer = Noise(300, 200, 31);  // passes clear codes before and after the inner save
  const Image inner = Noise(90, 70, 32);
  ColorTable innerColors;
  // A grey ramp from 255 down to 0, one step per entry, unlike colors_, so a table mixed up
  // between the two saves would show.
  for (int i = 0; i < 768; ++i) innerColors[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i / 3);
  const Bytes alone = Save(outer, "alone.gif");

  std::vector<Code> innerCodes;
  SaveOptions innerOptions{[&](int code, int width) { innerCodes.push_back({code, width}); }};
  int innerSaves = 0;
  const RowSource outerRows = [&](int x, int y, int width, std::uint8_t* out) {
    // Row 100 of 200 lies in the middle of the outer stream, when its string table is partly
    // filled. Both sources copy from their own image, since gImage can hold only one at a time.
    if (y == 100) {
      const std::string path = Path("inner" + std::to_string(++innerSaves) + ".gif");
      SaveGifRect(path, 0, 0, inner.width - 1, inner.height - 1, innerColors,
                  [&](int ix, int iy, int iw, std::uint8_t* o) {
                    std::memcpy(o, inner.pixels.data() + static_cast<std::size_t>(iy) * inner.width + ix,
                                static_cast<std::size_t>(iw));
                  },
                  innerSaves == 1 ? innerOptions : SaveOptions{});
    }
    std::memcpy(out, outer.pixels.data() + static_cast<std::size_t>(y) * outer.width + x, static_cast<std::size_t>(width));
  };
  // Twice: once with the inner save watched, once with only the outer one watched.
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    // In round 2 this also empties gCodes just before the outer save, so the inner save, now
    // without an observer, must add nothing to it.
    const SaveOptions outerOptions = round == 1 ? SaveOptions{} : RecordCodes();
    SaveGifRect(Path("outer.gif"), 0, 0, outer.width - 1, outer.height - 1, colors_, outerRows, outerOptions);
    // One inner save per outer one; the number also picks the inner file to decode below.
    ASSERT_EQ(innerSaves, round);
    EXPECT_EQ(ReadFile(Path("outer.gif")), alone);
    const Decoded d = Decode(Path("inner" + std::to_string(round) + ".gif"));
    EXPECT_EQ(d.colours, Bytes(innerColors.begin(), innerColors.end()));
    EXPECT_TRUE(d.pixels == inner.pixels) << "inner pixels differ";
  }

  // Each observer saw its own save's codes, and only those.
  std::vector<int> codes;
  for (const Code& c : innerCodes) codes.push_back(c.code);
  EXPECT_EQ(ReadCodes(WalkBlocks(ReadFile(Path("inner1.gif"))).data, innerCodes), codes);
  codes.clear();
  for (const Code& c : gCodes) codes.push_back(c.code);
  // The bytes of alone.gif can stand in for outer.gif, as the loop has shown them equal.
  EXPECT_EQ(ReadCodes(WalkBlocks(alone).data, gCodes), codes);
}

// ---- saving safely ----

TEST_F(GifTest, ANewFileGetsTheUsualPermissionsAndNoTemporaryIsLeft) {
  const Image im = Noise(8, 8, 11);
  // The expected modes are 0666 without the mask's bits: 0644, 0666 and 0600.
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    const std::string path = Path("perm.gif");
    WriteFile(path, "an older and longer file that must be replaced completely");
    // The old file is private, so under the first two masks a save that kept its mode would be
    // caught.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    gImage = im;
    SaveImage(path, 0, 0, 7, 7);
    // The mask belongs to the whole process, so it is put back before the checks.
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_TRUE(Decode(path).pixels == im.pixels);
    EXPECT_EQ(Listing(dir_), std::set<std::string>{path});
  }
}

TEST_F(GifTest, AFailedSaveNamesTheFileAndLeavesTheFolderAsItWas) {
  fs::create_directory(dir_ / "existing_dir");
  WriteFile(dir_ / "plain_file", "x");
  WriteFile(dir_ / "keep.gif", "previous snapshot");
  struct Case {
    const char* name;
    std::string path;
    const char* error;  // the message before ": " and the path
  };
  // The two overlong cases exceed Linux's usual limits of 255 bytes for a name and 4096 for a
  // path, and 36 is its error number for that.
  const Case cases[] = {
      {"folder does not exist", Path("missing/a.gif"), "Datei nicht gefunden"},
      {"folder is a file", Path("plain_file/a.gif"), "Pfad nicht gefunden"},
      {"target is a folder", Path("existing_dir"), "Dateizugriff verweigert"},
      {"name too long", Path(std::string(300, 'n') + ".gif"), "E/A-Fehler 36"},
      {"path too long", std::string(5000, 'p'), "E/A-Fehler 36"},
      {"empty name", "", "Datei nicht gefunden"},
  };
  // Taken after the folder and files above are made, so every case is held against the same
  // starting state.
  const auto before = Listing(dir_);
  gImage = Noise(30, 30, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SaveImage(c.path, 0, 0, 29, 29);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.error) + ": " + c.path);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
    }
    EXPECT_EQ(Listing(dir_), before);
  }
  EXPECT_EQ(ReadFile(dir_ / "plain_file"), Bytes{'x'});
}

// The platform's wording; a full disk cannot be made here, so its text is checked alone.
TEST(IoErrorMessage, WordsEachErrorAsThePlatformDoes) {
  struct Case {
    int err;
    const char* message;
  };
  // The numbers in the messages are Linux errno values. The text uses one byte per letter, so the
  // umlaut is E4 rather than a UTF-8 pair.
  const Case cases[] = {
      {ENOENT, "Datei nicht gefunden: Io01.gif"},
      {ENOTDIR, "Pfad nicht gefunden: Io01.gif"},
      {EISDIR, "Dateizugriff verweigert: Io01.gif"},
      {EACCES, "Dateizugriff verweigert: Io01.gif"},
      {EROFS, "Dateizugriff verweigert: Io01.gif"},
      {ENAMETOOLONG, "E/A-Fehler 36: Io01.gif"},
      {EFBIG, "E/A-Fehler 27: Io01.gif"},
      {ENOSPC, "Kein Speicherplatz mehr auf dem Datentr\xE4ger: Io01.gif"},
      {EIO, "E/A-Fehler 5: Io01.gif"},
  };
  for (const Case& c : cases) EXPECT_EQ(kernel::IoErrorMessage(c.err, "Io01.gif"), c.message) << c.err;
  // A UTF-8 file name is shown in the program's Windows-1252.
  EXPECT_EQ(kernel::IoErrorMessage(ENOSPC, "Gr\xC3\xB6\xC3\x9F" "e.gif"),
            "Kein Speicherplatz mehr auf dem Datentr\xE4ger: Gr\xF6\xDF" "e.gif");
}

// Runs `save` in a child that has dropped root, which would ignore permission bits, and
// returns the error message it got ("" when the save succeeded).
std::string SaveAsUnprivileged(const std::function<void()>& save) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  // The change of user happens in a child because a process that has given up root this way cannot
  // take it back. gImage and the lambda's captures come along as copies, and only the message
  // returns, through the pipe.
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string message;
    // Without root the permission bits hold already: save as this user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      message = "could not drop root";
    } else {
      try {
        save();
      } catch (const std::runtime_error& e) {
        message = e.what();
      }
    }
    // With no message nothing is written, and the parent reads an immediate end of file, which
    // becomes "".
    if (!message.empty() && write(pipeFds[1], message.data(), message.size()) < 0) _exit(2);
    // _exit ends the child here; going on would run the rest of the test and its TearDown a second
    // time.
    _exit(0);
  }
  // The parent must close its own writing end, or read would wait forever for an end of file.
  close(pipeFds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, n);
  close(pipeFds[0]);
  int status = 0;
  // Collects the ended child so that no zombie process stays behind.
  waitpid(pid, &status, 0);
  return message;
}

TEST_F(GifTest, AFolderWithoutWritePermissionIsRefused) {
  const fs::path ro = dir_ / "readonly";
  fs::create_directory(ro);
  WriteFile(ro / "keep.gif", "previous snapshot");
  // mkdtemp makes the folder accessible to its owner only. Without this the other user could not
  // even enter it, and the save would be refused for the wrong reason.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // Reading and entering stay allowed; only creating or renaming files in the folder is denied.
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  gImage = Noise(5, 5, 13);
  const std::string path = (ro / "keep.gif").string();
  const std::string message = SaveAsUnprivileged([&] { SaveImage(path, 0, 0, 4, 4); });
  EXPECT_EQ(message, "Dateizugriff verweigert: " + path);
  // Given back so that TearDown can delete the contents when the tests do not run as root.
  chmod(ro.c_str(), 0755);
  EXPECT_EQ(ReadFile(path), (Bytes{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 's', 'n', 'a', 'p', 's', 'h', 'o', 't'}));
  EXPECT_EQ(Listing(ro), std::set<std::string>{path});
}

// A rename needs only the folder's permission; a write-protected file must still be kept.
TEST_F(GifTest, AWriteProtectedFileIsNotReplaced) {
  const fs::path folder = dir_ / "open";
  fs::create_directory(folder);
  const std::string path = (folder / "keep.gif").string();
  WriteFile(path, "previous snapshot");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The folder lets everyone create and rename files, so the 0444 on the file itself is the only
  // thing left to refuse the save.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  gImage = Noise(5, 5, 21);
  const std::string message = SaveAsUnprivileged([&] { SaveImage(path, 0, 0, 4, 4); });
  EXPECT_EQ(message, "Dateizugriff verweigert: " + path);
  EXPECT_EQ(ReadFile(path), (Bytes{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 's', 'n', 'a', 'p', 's', 'h', 'o', 't'}));
  EXPECT_EQ(Listing(folder), std::set<std::string>{path});
}

// A write that fails part-way, as on a full disk: the file size limit makes write(2) fail.
TEST_F(GifTest, AWriteFailingPartWayKeepsTheOldFile) {
  const std::string path = Path("keep.gif");
  WriteFile(path, "previous snapshot");
  const Bytes old = ReadFile(path);
  const auto before = Listing(dir_);
  gImage = Noise(400, 300, 14);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; ignored, it lets write return EFBIG, which the
  // save can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. Noise of 400 x
  // 300 needs far more than 5000 bytes.
  small.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    SaveImage(path, 0, 0, 399, 299);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  // The limit covers every file the process writes, so it is lifted before the checks, whose
  // output might go to a file too.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "E/A-Fehler 27: " + path);  // file too large
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Listing(dir_), before);
}

TEST_F(GifTest, AWriteFailingPartWayDoesNotDisturbTheNextSave) {
  gImage = Noise(400, 300, 14);
  const Bytes fresh = Save(gImage, "fresh.gif");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 5000;  // well into the image data
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(SaveImage(Path("full.gif"), 0, 0, 399, 299), std::runtime_error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  // The file name is not part of the contents, so whole files can be compared. A table or buffer
  // left over from the failed save would change the bytes.
  EXPECT_EQ(Save(gImage, "again.gif"), fresh);
  EXPECT_EQ(Save(gImage, "once more.gif"), fresh);
}

TEST_F(GifTest, AFailingRowSourceKeepsTheOldFileAndDoesNotDisturbTheNextSave) {
  gImage = Noise(50, 40, 15);
  const Bytes fresh = Save(gImage, "fresh.gif");

  const std::string path = Path("keep.gif");
  WriteFile(path, "previous snapshot");
  const Bytes old = ReadFile(path);
  const auto before = Listing(dir_);
  // The image has 2000 pixels, so the throw comes after three quarters of them at most one read
  // each.
  gThrowAfter = 1500;  // well into the image data
  EXPECT_THROW(SaveGifRect(path, 0, 0, 49, 39, colors_, PixelRows(ThrowingSource)), std::runtime_error);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Listing(dir_), before);

  EXPECT_EQ(Save(gImage, "keep.gif"), fresh);
}

TEST_F(GifTest, EmptyRectanglesAreRefusedWithoutWritingAnything) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
  };
  // Inclusive corners give a width of x2 - x1 + 1, so 5 to 4 is 0. In the last case that sum does
  // not fit an int, and the rectangle must still count as empty.
  const Case cases[] = {
      {"width 0", 5, 0, 4, 10},
      {"height 0", 0, 5, 10, 4},
      {"both negative", 10, 10, 0, 0},
      {"corners at the ends of the int range", INT_MAX, INT_MAX, INT_MIN, INT_MIN},
  };
  const std::string path = Path("keep.gif");
  WriteFile(path, "previous snapshot");
  const Bytes old = ReadFile(path);
  const auto before = Listing(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tried on an existing file, which must keep its contents, and on a new name, which must not
    // appear.
    for (const std::string& target : {path, Path("new.gif")}) {
      try {
        SaveGifRect(target, c.x1, c.y1, c.x2, c.y2, colors_, PixelRows(PatternSource));
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Leerer Bildausschnitt, nichts gespeichert: " + target);
      }
    }
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(Listing(dir_), before);
  }
  // Sizes turned into corners: a width of 0 gives x2 = -1, a width of -3 gives -4.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, -3}}) {
    EXPECT_THROW(SaveGifRect(Path("new.gif"), 0, 0, w - 1, h - 1, colors_, PixelRows(PatternSource)),
                 std::runtime_error);
  }
  EXPECT_EQ(Listing(dir_), before);
}

TEST_F(GifTest, WithoutARowSourceNothingIsWritten) {
  const auto before = Listing(dir_);
  try {
    // The rectangle is valid, so the empty source is the only cause for refusal, and it must be
    // noticed before a file is created.
    SaveGifRect(Path("a.gif"), 0, 0, 9, 9, colors_, RowSource{});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Keine Bildquelle gesetzt: " + Path("a.gif"));
  }
  EXPECT_EQ(Listing(dir_), before);
}

}  // namespace
}  // namespace gif
