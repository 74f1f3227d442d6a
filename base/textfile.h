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
