#include "kernel/drawing/snapshot.h"

#include <algorithm>
#include <cstring>

#include "gif/gif.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"

namespace kernel {

namespace {

// Colour -> lowest palette index, built from the palette at the start of each save so that
// a pixel costs a probe or two instead of 256 comparisons. Outside a save the palette is
// searched directly, since it may have changed since.
struct SnapshotState {
  static constexpr int kSlots = 1024;  // power of two, at most a quarter full
  Color color[kSlots];
  std::uint8_t index[kSlots];
  bool used[kSlots];
  bool lookupValid = false;
  bool lastValid = false;
  Color lastColor = 0;
  std::uint8_t lastIndex = 0;
};

SnapshotState snapshot;

inline int SlotOf(Color c) {
  return static_cast<int>((c * 2654435761u) >> 22) & (SnapshotState::kSlots - 1);
}

void BuildLookup() {
  SnapshotState& s = snapshot;
  for (bool& u : s.used) u = false;
  for (int i = 0; i < 256; ++i) {
    const Color c = paletteState.Palette[static_cast<std::size_t>(i)];
    int h = SlotOf(c);
    while (s.used[h] && s.color[h] != c) h = (h + 1) & (SnapshotState::kSlots - 1);
    if (s.used[h]) continue;  // an earlier entry shows the same colour
    s.used[h] = true;
    s.color[h] = c;
    s.index[h] = static_cast<std::uint8_t>(i);
  }
  s.lookupValid = true;
  s.lastValid = false;
}

std::uint8_t LookUp(Color c) {
  SnapshotState& s = snapshot;
  int h = SlotOf(c);
  while (s.used[h]) {
    if (s.color[h] == c) return s.index[h];
    h = (h + 1) & (SnapshotState::kSlots - 1);
  }
  return 255;
}

std::uint8_t SearchPalette(Color c) {
  for (int i = 0; i < 256; ++i) {
    if (paletteState.Palette[static_cast<std::size_t>(i)] == c) return static_cast<std::uint8_t>(i);
  }
  return 255;
}

}  // namespace

std::uint8_t GifPixelSource(int x, int y) {
  const Color c = kernelState.canvas.GetPixel(x, y);
  SnapshotState& s = snapshot;
  if (!s.lookupValid) return SearchPalette(c);
  if (s.lastValid && s.lastColor == c) return s.lastIndex;
  s.lastColor = c;
  s.lastIndex = LookUp(c);
  s.lastValid = true;
  return s.lastIndex;
}

void GifRowSource(int x, int y, int width, std::uint8_t* out) {
  const Canvas& canvas = kernelState.canvas;
  SnapshotState& s = snapshot;
  const bool rowInside = y >= 0 && y < canvas.height;
  const Color* row = rowInside ? canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width : nullptr;
  // The index is looked up once per stretch of equal colours.
  Color last = 0;
  std::uint8_t index = s.lookupValid ? LookUp(0) : SearchPalette(0);
  for (int i = 0; i < width;) {
    // Pixels outside the canvas read as black, as GetPixel gives them.
    const long long px = static_cast<long long>(x) + i;
    if (!rowInside || px < 0 || px >= canvas.width) {
      if (last != 0) {
        last = 0;
        index = s.lookupValid ? LookUp(0) : SearchPalette(0);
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
        index = s.lookupValid ? LookUp(c) : SearchPalette(c);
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

PaletteLookupScope::PaletteLookupScope() { BuildLookup(); }

PaletteLookupScope::~PaletteLookupScope() {
  snapshot.lookupValid = false;
  snapshot.lastValid = false;
}

gif::ColorTable GifColorTableFromPalette() {
  gif::ColorTable table;
  for (int i = 0; i < 256; ++i) {
    const auto& q = paletteState.PaletteRGB[static_cast<std::size_t>(i)];  // blue, green, red, 0
    table[i * 3 + 0] = q[2];
    table[i * 3 + 1] = q[1];
    table[i * 3 + 2] = q[0];
  }
  return table;
}

void SaveScreenGif(const std::string& path, int x1, int y1, int x2, int y2) {
  const gif::ColorTable colors = GifColorTableFromPalette();
  {
    PaletteLookupScope scope;
    gif::SaveGifRect(path, x1, y1, x2, y2, colors, GifRowSource);
  }
  if (kernelState.backend) kernelState.backend->FileWritten(path);
}

}  // namespace kernel
