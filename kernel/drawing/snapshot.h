// Snapshots of the screen through the kernel palette.
#pragma once

#include <cstdint>
#include <string>

#include "gif/gif.h"

namespace kernel {

void SaveScreenGif(const std::string& path, int x1, int y1, int x2, int y2);
std::uint8_t GifPixelSource(int x, int y);
// The same for a row of pixels: out[i] for (x + i, y), i = 0 .. width - 1.
void GifRowSource(int x, int y, int width, std::uint8_t* out);

// The palette's colours as a snapshot's table shows them.
gif::ColorTable GifColorTableFromPalette();

// While one lives, GifPixelSource and GifRowSource look colours up in a table built from
// the palette as it was when it was made, instead of searching the palette.
class PaletteLookupScope {
 public:
  PaletteLookupScope();
  ~PaletteLookupScope();
  PaletteLookupScope(const PaletteLookupScope&) = delete;
  PaletteLookupScope& operator=(const PaletteLookupScope&) = delete;
};

}  // namespace kernel
