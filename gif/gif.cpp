// The still writer: one picture from a colour table and rows of pixels.
#include "gif/gif.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/ioerror.h"
#include "gif/lzw.h"
#include "base/translate.h"

namespace gif {

namespace {

// The kernel's sixteen base colours, 6 bits per primary; the default colour table.
constexpr std::uint8_t BaseColorTable[16][3] = {
    {0, 0, 0},   {0, 0, 40},   {0, 40, 0},   {0, 40, 40},  {40, 7, 7},   {40, 0, 40},
    {40, 30, 0}, {49, 49, 49}, {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
    {63, 10, 10}, {44, 0, 63}, {63, 63, 18}, {63, 63, 63}};

}  // namespace

ColorTable DefaultColorTable() {
  ColorTable table;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      table[static_cast<std::size_t>(i * 3 + c)] = static_cast<std::uint8_t>(4 * BaseColorTable[i % 16][c]);
    }
  }
  return table;
}



// ---- the still writer ----

namespace {

// `width` x `height`, at most kMax*, taken from `rows` from (originX, originY) on.
void WriteImage(Coder& s, int width, int height, const std::string& path, const ColorTable& colors,
                const RowSource& rows, int originX, int originY) {
  struct Cleanup {
    Coder& s;
    ~Cleanup() { lzw::Discard(s); }
  } cleanup{s};
  lzw::OpenTemp(s, path);

  lzw::OutScreenHeader(s, "GIF87a", width, height, colors);

  lzw::OutByte(s, 0x2C);
  lzw::OutWord(s, 0);
  lzw::OutWord(s, 0);
  lzw::OutWord(s, width);
  lzw::OutWord(s, height);
  lzw::OutByte(s, 0);  // no local table, not interlaced

  lzw::BeginImageData(s);
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = lzw::RowBuffer(s);
    rows(originX, originY + r, width, row);
    lzw::Compress(s, row, width);
  }
  lzw::EndImageData(s);
  lzw::OutByte(s, 0x3B);
  lzw::Commit(s);
}

}  // namespace

void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2, const ColorTable& colors,
                 const RowSource& rows, const SaveOptions& options) {
  if (!rows) {
    throw kernel::IoError(kernel::TrArgs("Keine Bildquelle gesetzt: %1", {kernel::FileNameText(path)}));
  }
  // In 64 bits: the corners may lie anywhere in int's range.
  const int maxWidth = std::clamp(options.maxWidth, 1, kMaxWidth);
  const int maxHeight = std::clamp(options.maxHeight, 1, kMaxHeight);
  const long long width = std::min<long long>(static_cast<long long>(x2) - x1 + 1, maxWidth);
  const long long height = std::min<long long>(static_cast<long long>(y2) - y1 + 1, maxHeight);
  if (width < 1 || height < 1) {
    // A GIF of width or height 0 is malformed: refuse before anything is created.
    throw kernel::IoError(
        kernel::TrArgs("Leerer Bildausschnitt, nichts gespeichert: %1", {kernel::FileNameText(path)}));
  }
  const CoderPtr coder = MakeCoder(options.codeObserver);
  WriteImage(*coder, static_cast<int>(width), static_cast<int>(height), path, colors, rows, x1, y1);
}

void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2, const ColorTable& colors,
                 const RowSource& rows) {
  SaveGifRect(path, x1, y1, x2, y2, colors, rows, SaveOptions{});
}

}  // namespace gif
