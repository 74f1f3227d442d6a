// GIF87a writer: one 8-bit image, a global colour table, LZW data. Knows nothing of screens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace gif {

// Red, green, blue of each of the 256 entries.
using ColorTable = std::array<std::uint8_t, 768>;
// Fills out[0 .. width - 1] with the colour indices of the pixels (x, y) .. (x + width - 1, y).
using RowSource = std::function<void(int x, int y, int width, std::uint8_t* out)>;
// Sees every code as the coder writes it, with the width in bits it is written at.
using CodeObserver = std::function<void(int code, int width)>;

constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 1024;

// The kernel's sixteen base colours, repeated over the 256 entries.
ColorTable DefaultColorTable();

struct SaveOptions {
  CodeObserver codeObserver;  // empty: no one watches
};

// Writes the rectangle (inclusive corners, cropped to kMaxWidth x kMaxHeight from its top
// left) as a GIF file with the colour table `colors`, its rows taken from `rows`. The file
// appears under `path` only when it is complete; on failure nothing is left behind, an
// existing file is kept, and a std::runtime_error with a German message naming the file
// is thrown.
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2,
                 const ColorTable& colors, const RowSource& rows);
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2,
                 const ColorTable& colors, const RowSource& rows, const SaveOptions& options);

}  // namespace gif
