// Snapshots of the screen through the kernel palette.
#pragma once

#include <cstdint>
#include <string>

namespace kernel {

void SaveScreenGif(const std::string& path, int x1, int y1, int x2, int y2);
std::uint8_t GifPixelSource(int x, int y);

}  // namespace kernel
