// Random picture sizes, pixels and colour tables, written by the GIF writer and decoded back by
// giflib: the decoded picture must equal the input (cropped to the largest size) and the
// colour table the one given. Pictures stay small so that runs are quick: a few thousand
// pixels of varied content already widen the codes to 12 bits and fill the string table.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif/gif.h"

namespace {

// In memory where there is such a folder: the writer syncs every file it finishes.
std::string TempPath() {
  const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  return std::string(dir) + "/io_fuzz_gif_" + std::to_string(::getpid()) + ".gif";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  int width = 1 + data[0] % 96;
  int height = 1 + data[2] % 64;
  if ((data[3] & 0xC0) == 0xC0) {
    // Now and then a strip beyond the largest size in one direction, cropped to it.
    if (data[3] & 0x20) {
      width = gif::kMaxWidth + 1 + data[0] % 100;
      height = 1 + data[2] % 2;
    } else {
      width = 1 + data[0] % 2;
      height = gif::kMaxHeight + 1 + data[2] % 100;
    }
  }
  // The picture repeats the input's bytes row after row, each repetition with its number added,
  // so that a short input too makes enough strings to fill the string table; none at all gives
  // index 0. Checked with whole copies: an instrumented comparison per pixel would cost more
  // than the coder itself.
  const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> picture(total, 0);
  const std::size_t count = size - 4;
  for (std::size_t at = 0, pass = 0; count > 0 && at < total; at += count, ++pass) {
    const std::size_t n = std::min(count, total - at);
    std::memcpy(picture.data() + at, data + 4, n);
    if (pass > 0) {
      for (std::size_t i = at; i < at + n; ++i) picture[i] = static_cast<std::uint8_t>(picture[i] + pass);
    }
  }
  gif::ColorTable colors;
  for (std::size_t i = 0; i < colors.size(); ++i)
    colors[i] = static_cast<std::uint8_t>(i * (data[1] | 1) + data[3]);

  static const std::string path = TempPath();
  gif::SaveGifRect(path, 0, 0, width - 1, height - 1, colors, [&](int x, int y, int n, std::uint8_t* out) {
    std::memcpy(out, picture.data() + static_cast<std::size_t>(y) * width + x, static_cast<std::size_t>(n));
  });

  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (!file) __builtin_trap();
  if (DGifSlurp(file) != GIF_OK || file->ImageCount != 1 || file->SColorMap == nullptr ||
      file->SColorMap->ColorCount != 256) {
    __builtin_trap();
  }
  static_assert(sizeof(GifColorType) == 3);
  if (std::memcmp(file->SColorMap->Colors, colors.data(), colors.size()) != 0) __builtin_trap();
  const int w = width < gif::kMaxWidth ? width : gif::kMaxWidth;
  const int h = height < gif::kMaxHeight ? height : gif::kMaxHeight;
  const SavedImage& image = file->SavedImages[0];
  if (image.ImageDesc.Width != w || image.ImageDesc.Height != h) __builtin_trap();
  for (int y = 0; y < h; ++y) {
    if (std::memcmp(image.RasterBits + static_cast<std::size_t>(y) * w,
                    picture.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(w)) != 0) {
      __builtin_trap();
    }
  }
  DGifCloseFile(file, &error);
  std::remove(path.c_str());
  return 0;
}
