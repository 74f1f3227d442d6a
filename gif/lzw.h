// The LZW coder and the file output that the still and the animated writer share.
// Internal to gif/: callers outside use gif.h and film.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gif/gif.h"

namespace gif {

// A coder with its own tables and output file. The still writer has one; a film has its own,
// so a snapshot taken while a film records leaves the film's state alone.
void DeleteCoder(GifState* s);
struct CoderDeleter {
  void operator()(GifState* s) const { DeleteCoder(s); }
};
using CoderPtr = std::unique_ptr<GifState, CoderDeleter>;
CoderPtr MakeCoder();

// Fills GifColorTable with the base colours, repeated, unless a table is set.
void FillDefaultColorTable();

namespace lzw {

// ---- the output file ----

// Creates a temporary file beside `path` (the name the finished file will get); the coder
// writes to it from now on. Throws kernel::IoError naming `path`; then nothing is left.
void OpenTemp(GifState& s, const std::string& path);
// Hands the buffered bytes to the file, fsyncs it and renames it to its final name.
void Commit(GifState& s);
// Closes and removes the temporary file, if any. Never throws.
void Discard(GifState& s) noexcept;
bool IsOpen(const GifState& s);

void Out(GifState& s, const std::uint8_t* p, std::size_t n);
void OutByte(GifState& s, std::uint8_t b);
void OutWord(GifState& s, int v);
void FlushOut(GifState& s);
// Signature ("GIF87a" or "GIF89a"), the logical screen and the global colour table.
void OutScreenHeader(GifState& s, const char (&signature)[7], int width, int height);

// ---- image data ----

// The minimum code size byte and the clear code, with fresh tables.
void BeginImageData(GifState& s);
// One row (or any run of pixels) of the image, in order.
void Compress(GifState& s, const std::uint8_t* bytes, int count);
// The code in progress, the end code, the last sub-block and the block terminator.
void EndImageData(GifState& s);

// The row buffer of the coder, kMaxWidth bytes.
std::uint8_t* RowBuffer(GifState& s);

}  // namespace lzw
}  // namespace gif
