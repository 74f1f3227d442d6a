// Pictures from bitmap files. Each platform loads them its own way (kernel/backend/sdl_bitmap.cpp,
// web/web_bitmap.cpp).
#pragma once

#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"

namespace kernel {

// A picture loaded from a bitmap file, 0x00RRGGBB pixels.
struct Image {
  int width = 0, height = 0;
  std::vector<Color> pixels;
};

// Loads a Windows bitmap file. Throws std::runtime_error when the file is no valid bitmap.
Image LoadBitmapFile(const std::string& path);

}  // namespace kernel
