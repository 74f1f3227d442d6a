// Strings in the program are Windows-1252 bytes; these convert at the edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kernel {

// The Unicode code point of a Windows-1252 byte (the five unassigned bytes map to themselves).
char32_t Cp1252ToUnicode(std::uint8_t byte);
// The Windows-1252 byte of a code point, or false when it has none.
bool UnicodeToCp1252(char32_t cp, std::uint8_t& byte);

// UTF-8 -> Windows-1252; characters without a byte (and malformed bytes) become '?', or
// are dropped when dropUnmapped (typed text, where a '?' would be a key nobody pressed).
std::string Utf8ToCp1252(std::string_view utf8, bool dropUnmapped = false);
std::string Cp1252ToUtf8(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kernel
