// The LZW coder and the file output that the still and the animated writer share.
// Internal to gif/: callers outside use gif.h and film.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/types.h"

namespace gif {

// The tables, buffers and output file of one save or one film: a snapshot taken while a film
// records leaves the film's state alone.
struct Coder;
void DeleteCoder(Coder* s);
struct CoderDeleter {
  void operator()(Coder* s) const { DeleteCoder(s); }
};
using CoderPtr = std::unique_ptr<Coder, CoderDeleter>;
// `observer` sees every code this coder writes; empty for none.
CoderPtr MakeCoder(CodeObserver observer = {});

namespace lzw {

// ---- the output file ----

// Creates a temporary file beside the file `path` names (links followed; the name the finished
// file will get); the coder writes to it from now on. A device or a pipe is opened instead and
// written as it is. Throws kernel::IoError naming `path`; then nothing is left.
void OpenTemp(Coder& s, const std::string& path);
// A temporary file to gather what is written to `path` later, read back with ReadFile: beside
// the file path names, or in the temporary folder for a device or a pipe. Never committed.
void OpenScratch(Coder& s, const std::string& path);
// Hands the buffered bytes to the file, fsyncs it and renames it over the file the name stood
// for; a device or a pipe is closed.
void Commit(Coder& s);
// Closes and removes the temporary file, if any. Never throws.
void Discard(Coder& s) noexcept;
bool IsOpen(const Coder& s);
// The name the file being written will get.
const std::string& Path(const Coder& s);

void Out(Coder& s, const std::uint8_t* p, std::size_t n);
void OutByte(Coder& s, std::uint8_t b);
void OutWord(Coder& s, int v);
void FlushOut(Coder& s);
// Moves what a coder without a file has gathered to `to`.
void TakeOutput(Coder& s, std::vector<std::uint8_t>& to);
// Signature ("GIF87a" or "GIF89a"), the logical screen and the global colour table.
void OutScreenHeader(Coder& s, const char (&signature)[7], int width, int height, const ColorTable& colors);
// The same with a table of the first 1 << tableBits entries of `colors` (tableBits 1 .. 8).
void OutScreenHeader(Coder& s, const char (&signature)[7], int width, int height, const ColorTable& colors,
                     int tableBits);
// Reads up to n bytes of what `from` has written to its file, from offset `at`; 0 at the end.
std::size_t ReadFile(Coder& from, std::uint64_t at, std::uint8_t* p, std::size_t n);

// ---- image data ----

// The minimum code size byte and the clear code, with fresh tables. Pixels must lie below
// 1 << minCodeSize (2 .. 8).
void BeginImageData(Coder& s, int minCodeSize = 8);
// One row (or any run of pixels) of the image, in order.
void Compress(Coder& s, const std::uint8_t* bytes, int count);
// The same where pixel i may be written as bytes[i] or as either[i] (both below
// 1 << minCodeSize): the one that makes the longer string is taken.
void CompressEither(Coder& s, const std::uint8_t* bytes, const std::uint8_t* either, int count);
// With keep, an image whose table fills keeps it full and stores no more strings, where
// otherwise it starts afresh with a clear code. Off until set.
void KeepFullTable(Coder& s, bool keep);
// Whether the table filled in the image begun last.
bool TableFilled(const Coder& s);
// The code in progress, the end code, the last sub-block and the block terminator.
void EndImageData(Coder& s);

// Image data from codes chosen by the caller: the minimum code size byte, then each code at
// the width given, then the last sub-block and the block terminator.
void BeginCodes(Coder& s, int minCodeSize);
void PutCode(Coder& s, int code, int width);
void EndCodes(Coder& s);

// The row buffer of the coder, kMaxWidth bytes.
std::uint8_t* RowBuffer(Coder& s);

}  // namespace lzw
}  // namespace gif
