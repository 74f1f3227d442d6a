#include "gif/film.h"

#include <algorithm>
#include <cstdint>

#include "base/ioerror.h"
#include "base/translate.h"

namespace gif {

Film::Film() : coder_(MakeCoder()) {}

Film::~Film() { Discard(); }

bool Film::IsOpen() const { return lzw::IsOpen(*coder_); }

void Film::Discard() noexcept {
  lzw::Discard(*coder_);
  frames_ = 0;
}

void Film::Begin(const std::string& path, int width, int height, const ColorTable& colors) {
  Discard();
  if (width < 1 || height < 1 || width > kMaxWidth || height > kMaxHeight) {
    throw kernel::IoError(kernel::TrArgs("Leerer Bildausschnitt, nichts gespeichert: %1",
                                          {kernel::FileNameText(path)}));
  }
  Coder& s = *coder_;
  try {
    lzw::OpenTemp(s, path);
    lzw::OutScreenHeader(s, "GIF89a", width, height, colors);
    // Application extension: play the frames again and again.
    static constexpr std::uint8_t kLoop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                               'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    lzw::Out(s, kLoop, sizeof kLoop);
  } catch (...) {
    Discard();
    throw;
  }
  width_ = width;
  height_ = height;
  frames_ = 0;
}

void Film::AddFrame(int x, int y, int width, int height, int delay, const RowSource& rows) {
  Coder& s = *coder_;
  if (!lzw::IsOpen(s)) return;
  if (!rows) {
    const std::string path = lzw::Path(s);
    Discard();
    throw kernel::IoError(kernel::TrArgs("Keine Bildquelle gesetzt: %1", {kernel::FileNameText(path)}));
  }
  // Kept inside the picture: a decoder may refuse a frame that reaches beyond it.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  width = std::clamp(width, 1, width_ - x);
  height = std::clamp(height, 1, height_ - y);
  delay = std::clamp(delay, 0, 0xFFFF);
  try {
    // Graphic control extension: the frame stays when the next is drawn over it.
    lzw::OutByte(s, 0x21);
    lzw::OutByte(s, 0xF9);
    lzw::OutByte(s, 4);
    lzw::OutByte(s, 1 << 2);
    lzw::OutWord(s, delay);
    lzw::OutByte(s, 0);
    lzw::OutByte(s, 0);

    lzw::OutByte(s, 0x2C);
    lzw::OutWord(s, x);
    lzw::OutWord(s, y);
    lzw::OutWord(s, width);
    lzw::OutWord(s, height);
    lzw::OutByte(s, 0);  // no local table, not interlaced

    lzw::BeginImageData(s);
    std::uint8_t* row = lzw::RowBuffer(s);
    for (int r = 0; r < height; ++r) {
      rows(x, y + r, width, row);
      lzw::Compress(s, row, width);
    }
    lzw::EndImageData(s);
  } catch (...) {
    Discard();
    throw;
  }
  ++frames_;
}

void Film::Finish() {
  Coder& s = *coder_;
  if (!lzw::IsOpen(s)) return;
  try {
    lzw::OutByte(s, 0x3B);
    lzw::Commit(s);
  } catch (...) {
    Discard();
    throw;
  }
  frames_ = 0;
}

}  // namespace gif
