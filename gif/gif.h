// GIF87a writer: one 8-bit image, a global colour table, LZW data. Knows nothing of screens.
#pragma once

#include <cstdint>
#include <string>

namespace gif {

using PixelSourceFn = std::uint8_t (*)(int x, int y);
// Fills out[0 .. width - 1] with the colour indices of the pixels (x, y) .. (x + width - 1, y).
using RowSourceFn = void (*)(int x, int y, int width, std::uint8_t* out);

struct GifState;  // encoder tables and buffers, fixed arrays reused by every save
extern std::uint8_t GifColorTable[768];
extern bool GifColorTableSet;
extern PixelSourceFn PixelSource;

constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 1024;

// Writes the rectangle (inclusive corners) as a GIF file. The file appears under `path`
// only when it is complete; on failure nothing is left behind, an existing file is kept,
// and a std::runtime_error with a German message naming the file is thrown.
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2);
// The same file with the pixels taken a row at a time from `rows` instead of PixelSource.
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2, RowSourceFn rows);

// ---- inner steps of a save ----

// Writes a width x height image whose top-left pixel is the rectangle origin set by
// SaveGifRect (0, 0 when called directly). Same guarantees as SaveGifRect.
void WriteGifFile(int width, int height, const std::string& path);
void ResetStringTable();
void CompressPixels(const std::uint8_t* bytes, int count);
void PutCode(int code);
void PutDataByte(std::uint8_t byte);
void FlushCodes();

// Sees every code as PutCode writes it, with the width in bits it is written at.
// nullptr (the default) switches it off.
using CodeObserverFn = void (*)(int code, int width);
void SetCodeObserver(CodeObserverFn observer);

}  // namespace gif
