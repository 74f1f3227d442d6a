// Random films written by the film writer and decoded back by giflib: a small picture, a
// colour table (some colours repeated), then frames of a few areas whose pixels change to
// colours from a range the input picks (few colours or many). Every frame, drawn over the
// ones before, must show the picture it was given: whatever the writer made transparent,
// coded with a full table or renumbered when the film ended.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/film.h"

namespace {

std::string TempPath() {
  const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  return std::string(dir) + "/io_fuzz_film_" + std::to_string(::getpid()) + ".gif";
}

// Reads the input a byte at a time; zeros once it is used up.
struct Input {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  int Byte() { return at < size ? data[at++] : 0; }
  bool Left() const { return at < size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Input in{data, size};
  const int width = 1 + in.Byte() % 96, height = 1 + in.Byte() % 64;
  const int distinct = 1 + in.Byte();  // colours the table really holds; the rest repeat them
  gif::ColorTable table;
  for (int i = 0; i < 256; ++i) {
    const int c = i % distinct;
    table[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(c * 7);
    table[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(c * 13 + 5);
    table[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(c);
  }
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
  const int ground = 1 + in.Byte();
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>((i * 7 + i / width) % ground);
  const gif::RowSource rows = [&](int x, int y, int w, std::uint8_t* out) {
    for (int i = 0; i < w; ++i) out[i] = picture[static_cast<std::size_t>(y) * width + x + i];
  };
  // Each frame's picture, one after the other; compared as colours, since the film may
  // number them otherwise.
  std::uint32_t rgb[256];
  for (std::size_t i = 0; i < 256; ++i)
    rgb[i] = static_cast<std::uint32_t>(table[3 * i] << 16 | table[3 * i + 1] << 8 | table[3 * i + 2]);
  std::vector<std::uint8_t> expected;
  expected.reserve(picture.size() * 25);
  const auto keep = [&] { expected.insert(expected.end(), picture.begin(), picture.end()); };

  static const std::string path = TempPath();
  {
    gif::Film film;
    film.Begin(path, width, height, table);
    film.AddFrame(0, 0, width, height, 3, rows);
    keep();
    for (int frame = 0; frame < 24 && in.Left(); ++frame) {
      std::vector<kernel::Rect> areas;
      const int count = 1 + in.Byte() % 3;
      for (int a = 0; a < count; ++a) {
        kernel::Rect area;
        area.x = in.Byte() % width;
        area.y = in.Byte() % height;
        area.w = 1 + in.Byte() % (width - area.x);
        area.h = 1 + in.Byte() % (height - area.y);
        const int first = in.Byte(), span = 1 + in.Byte();
        const int every = 1 + in.Byte() % 4;  // how many pixels keep their colour between changes
        for (int y = area.y; y < area.y + area.h; ++y)
          for (int x = area.x; x < area.x + area.w; ++x)
            if ((x + y) % every == 0)
              picture[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((first + (x * 3 + y + in.Byte()) % span) % 256);
        areas.push_back(area);
      }
      film.AddFrame(areas, 2 + frame, rows);
      keep();
    }
    film.Finish();
  }

  int err = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &err);
  if (g == nullptr || DGifSlurp(g) != GIF_OK || g->SColorMap == nullptr || g->ImageCount != static_cast<int>(expected.size() / picture.size())) {
    std::fprintf(stderr, "giflib cannot read the film\n");
    std::abort();
  }
  std::vector<std::uint32_t> shown(picture.size(), 0);
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    GraphicsControlBlock gcb;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, i, &gcb);
    const GifImageDesc& d = im.ImageDesc;
    if (d.Left + d.Width > width || d.Top + d.Height > height) std::abort();
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = im.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        if (index >= g->SColorMap->ColorCount) std::abort();
        const GifColorType c = g->SColorMap->Colors[index];
        shown[static_cast<std::size_t>(d.Top + y) * width + d.Left + x] =
            static_cast<std::uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue);
      }
    const std::uint8_t* want = expected.data() + static_cast<std::size_t>(i) * picture.size();
    for (std::size_t p = 0; p < picture.size(); ++p) {
      if (shown[p] != rgb[want[p]]) {
        std::fprintf(stderr, "frame %d differs from its picture\n", i);
        std::abort();
      }
    }
  }
  DGifCloseFile(g, &err);
  std::remove(path.c_str());
  return 0;
}
