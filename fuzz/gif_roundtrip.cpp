// Random picture sizes, pixels and colour tables, written by the GIF writer and decoded back by
// giflib: the decoded picture must equal the input (cropped to the largest size) and the
// colour table the one given. Pictures stay small so that runs are quick: a few thousand
// pixels of varied content already widen the codes to 12 bits and fill the string table.
// Cropping is tried on them with a small largest size taken from the input; a strip just
// beyond the format's own limit comes rarely, as it costs as much as a hundred small ones:
// one input in 256, chosen by the sum of all its bytes. Chosen by one byte, it would stay a
// strip through most mutations, and once found, strips would take most of the time.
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
  gif::SaveOptions options;
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  if ((sum & 0xFF) == 0xFF) {
    // A strip beyond the format's limit in one direction, cropped to it.
    if (data[0] & 1) {
      width = gif::kMaxWidth + 1 + data[2] % 2;
      height = 1 + (data[0] >> 1) % 2;
    } else {
      width = 1 + (data[0] >> 1) % 2;
      height = gif::kMaxHeight + 1 + data[2] % 2;
    }
  } else if ((data[3] & 0xC0) == 0xC0) {
    // A largest size from 1 up to a little beyond the picture's, in each direction.
    options.maxWidth = 1 + data[3] % (width + 2);
    options.maxHeight = 1 + data[1] % (height + 2);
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
  }, options);

  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (!file) __builtin_trap();
  if (DGifSlurp(file) != GIF_OK || file->ImageCount != 1 || file->SColorMap == nullptr ||
      file->SColorMap->ColorCount != 256) {
    __builtin_trap();
  }
  static_assert(sizeof(GifColorType) == 3);
  if (std::memcmp(file->SColorMap->Colors, colors.data(), colors.size()) != 0) __builtin_trap();
  const int w = std::min(width, options.maxWidth);
  const int h = std::min(height, options.maxHeight);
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
