// What the GIF writers take from their callers: the colour table, rows of pixels, the size
// limits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace gif {

// Red, green, blue of each of the 256 entries.
using ColorTable = std::array<std::uint8_t, 768>;
// Fills out[0 .. width - 1] with the colour indices of the pixels (x, y) .. (x + width - 1, y).
using RowSource = std::function<void(int x, int y, int width, std::uint8_t* out)>;
// Sees every code as the coder writes it, with the width in bits it is written at.
using CodeObserver = std::function<void(int code, int width)>;

// The format's own limit: sizes are 16-bit words.
constexpr int kMaxWidth = 65535;
constexpr int kMaxHeight = 65535;

}  // namespace gif
