// Snapshots of a surface through its palette.
#pragma once

#include <cstdint>
#include <string>

#include "gif/gif.h"
#include "kernel/drawing/surface.h"

namespace kernel {

// Colour -> lowest palette index, built from a palette once, so that a pixel costs a probe
// or two instead of 256 comparisons. It holds while that palette does not change.
class PaletteLookup {
 public:
  explicit PaletteLookup(const PaletteState& palette);
  std::uint8_t IndexOf(Color c) const;  // 255 for a colour the palette does not show

 private:
  static constexpr int kSlots = 1024;  // power of two, at most a quarter full
  Color color_[kSlots];
  std::uint8_t index_[kSlots];
  bool used_[kSlots];
};

// Writes the rectangle (inclusive corners) of the surface as a GIF file, the colours as
// palette indices. The file appears only when complete; a failure throws IoError.
void SaveScreenGif(const Surface& s, const std::string& path, int x1, int y1, int x2, int y2);
// The palette index of one pixel, the palette searched as it is now.
std::uint8_t GifPixelSource(const Surface& s, int x, int y);
// The same for a row of pixels: out[i] for (x + i, y), i = 0 .. width - 1, looked up in
// `lookup` (built from the surface's palette) or, without one, in the palette itself.
void GifRowSource(const Surface& s, const PaletteLookup* lookup, int x, int y, int width,
                  std::uint8_t* out);

// The palette's colours as a snapshot's colour table shows them.
gif::ColorTable GifColorTableOf(const Surface& s);

}  // namespace kernel
