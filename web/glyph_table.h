// The glyphs of the web build: rendered at build time by the desktop's glyph source
// (tools/glyph_table.cpp writes the tables), read by web/font_table.cpp.
#pragma once

#include <cstdint>

namespace kernel::glyph_table {

struct GlyphRecord {
  std::int16_t advance, left, top, width, rows;
  std::uint32_t offset;  // of its rows in the face's bits, each row (width + 7) / 8 bytes
};

struct FaceRecord {
  const char* name;
  int em;
  bool bold;
  int ascent, descent;
  const GlyphRecord* glyphs;  // 256, by Windows-1252 byte
  const std::uint8_t* bits;
};

extern const FaceRecord kFaces[];
extern const int kFaceCount;

}  // namespace kernel::glyph_table
