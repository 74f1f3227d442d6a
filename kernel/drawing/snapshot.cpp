#include "kernel/drawing/snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kernel {

namespace {

inline int SlotOf(Color c, int slots) {
  return static_cast<int>((c * 2654435761u) >> 22) & (slots - 1);
}

std::uint8_t SearchPalette(const PaletteState& p, Color c) {
  for (int i = 0; i < 256; ++i) {
    if (p.Palette[static_cast<std::size_t>(i)] == c) return static_cast<std::uint8_t>(i);
  }
  return 255;
}

}  // namespace

PaletteLookup::PaletteLookup(const PaletteState& palette) {
  for (bool& u : used_) u = false;
  for (int i = 0; i < 256; ++i) {
    const Color c = palette.Palette[static_cast<std::size_t>(i)];
    int h = SlotOf(c, kSlots);
    while (used_[h] && color_[h] != c) h = (h + 1) & (kSlots - 1);
    if (used_[h]) continue;  // an earlier entry shows the same colour
    used_[h] = true;
    color_[h] = c;
    index_[h] = static_cast<std::uint8_t>(i);
  }
}

std::uint8_t PaletteLookup::IndexOf(Color c) const {
  int h = SlotOf(c, kSlots);
  while (used_[h]) {
    if (color_[h] == c) return index_[h];
    h = (h + 1) & (kSlots - 1);
  }
  return 255;
}

std::uint8_t GifPixelSource(const Surface& s, int x, int y) {
  return SearchPalette(s.palette, s.canvas.GetPixel(x, y));
}

void GifRowSource(const Surface& s, const PaletteLookup* lookup, int x, int y, int width,
                  std::uint8_t* out) {
  const Canvas& canvas = s.canvas;
  const auto indexOf = [&](Color c) {
    return lookup ? lookup->IndexOf(c) : SearchPalette(s.palette, c);
  };
  const bool rowInside = y >= 0 && y < canvas.height;
  const Color* row = rowInside ? canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width : nullptr;
  // The index is looked up once per stretch of equal colours.
  Color last = 0;
  std::uint8_t index = indexOf(0);
  for (int i = 0; i < width;) {
    // Pixels outside the canvas read as black, as GetPixel gives them.
    const long long px = static_cast<long long>(x) + i;
    if (!rowInside || px < 0 || px >= canvas.width) {
      if (last != 0) {
        last = 0;
        index = indexOf(0);
      }
      out[i++] = index;
      continue;
    }
    const int end = static_cast<int>(std::min<long long>(width, canvas.width - static_cast<long long>(x)));
    const int count = end - i;
    const Color* p = row + px;
    std::uint8_t* o = out + i;
    for (int a = 0; a < count;) {
      const Color c = p[a];
      if (c != last) {
        last = c;
        index = indexOf(c);
      }
      // The stretch of this colour, four pixels at a time while it lasts.
      int j = a + 1;
      const std::uint64_t pair = (static_cast<std::uint64_t>(c) << 32) | c;
      while (j + 4 <= count) {
        std::uint64_t u, v;
        std::memcpy(&u, p + j, 8);
        std::memcpy(&v, p + j + 2, 8);
        if (((u ^ pair) | (v ^ pair)) != 0) break;
        j += 4;
      }
      while (j < count && p[j] == c) ++j;
      std::memset(o + a, index, static_cast<std::size_t>(j - a));
      a = j;
    }
    i = end;
  }
}

gif::ColorTable GifColorTableOf(const Surface& s) {
  gif::ColorTable table{};
  for (int i = 0; i < 256; ++i) {
    const auto& q = s.palette.PaletteRGB[static_cast<std::size_t>(i)];  // blue, green, red, 0
    table[static_cast<std::size_t>(i) * 3 + 0] = q[2];
    table[static_cast<std::size_t>(i) * 3 + 1] = q[1];
    table[static_cast<std::size_t>(i) * 3 + 2] = q[0];
  }
  return table;
}

void SaveScreenGif(const Surface& s, const std::string& path, int x1, int y1, int x2, int y2) {
  // Built once per save: the palette cannot change while the file is written.
  const auto lookup = std::make_unique<PaletteLookup>(s.palette);
  gif::SaveGifRect(path, x1, y1, x2, y2, GifColorTableOf(s),
                   [&s, &lookup](int x, int y, int width, std::uint8_t* out) {
                     GifRowSource(s, lookup.get(), x, y, width, out);
                   });
}

}  // namespace kernel
