// Text files read line by line, as the program's strings (Windows-1252 bytes).
#pragma once

#include <string>
#include <vector>

namespace kernel {

// Reads the whole file as lines; CR LF, LF and a lone CR end a line, and a last line
// without an end counts. A file that is valid UTF-8 is converted to Windows-1252, any
// other is taken as Windows-1252 bytes. Throws IoError when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);

}  // namespace kernel

namespace kernel {

// Writes `bytes` to a temporary file beside `path` and renames it to `path` once it is whole on
// disk, as the snapshots are written: the file is either the old one or the new one, never half
// of it. A write-protected file is not replaced. Throws IoError naming `path`; then nothing is
// left behind.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace kernel
