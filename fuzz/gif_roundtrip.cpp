// Random rectangle sizes and pixels, written by the GIF writer and decoded back by giflib:
// the decoded picture must equal the input (cropped to the largest size).
#include <gif_lib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gif/gif.h"

namespace {

int gWidth = 0, gHeight = 0;
std::vector<std::uint8_t> gPixels;

std::uint8_t Source(int x, int y) {
  return gPixels[(static_cast<std::size_t>(y) * gWidth + x) % gPixels.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  gWidth = 1 + (data[0] | (data[1] << 8)) % 1400;
  gHeight = 1 + (data[2] | (data[3] << 8)) % 48;
  if (data[3] & 0x80) {
    // Now and then a tall, narrow picture, so that the height is cropped too.
    gWidth = 1 + data[0] % 8;
    gHeight = 1000 + data[2] % 100;
  }
  gPixels.assign(data + 4, data + size);
  if (gPixels.empty()) gPixels.push_back(0);

  static const std::string path = "/tmp/io_fuzz_gif_" + std::to_string(getpid()) + ".gif";
  gif::SaveGifRect(path, 0, 0, gWidth - 1, gHeight - 1, gif::DefaultColorTable(),
                   [](int x, int y, int width, std::uint8_t* out) {
                     for (int i = 0; i < width; ++i) out[i] = Source(x + i, y);
                   });

  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (!file) __builtin_trap();
  if (DGifSlurp(file) != GIF_OK || file->ImageCount != 1) __builtin_trap();
  const int w = gWidth < gif::kMaxWidth ? gWidth : gif::kMaxWidth;
  const int h = gHeight < gif::kMaxHeight ? gHeight : gif::kMaxHeight;
  const SavedImage& image = file->SavedImages[0];
  if (image.ImageDesc.Width != w || image.ImageDesc.Height != h) __builtin_trap();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (image.RasterBits[static_cast<std::size_t>(y) * w + x] != Source(x, y)) __builtin_trap();
  DGifCloseFile(file, &error);
  std::remove(path.c_str());
  return 0;
}
