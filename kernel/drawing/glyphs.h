// Where glyphs come from: the one seam between text drawing and a font renderer.
// The desktop renders with FreeType (kernel/font_freetype.cpp); the web build reads tables
// that the same renderer wrote at build time (web/font_table.cpp), so both draw the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kernel {

// One glyph as a 1-bit mask, rows top down, bits most significant first.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
  int width = 0, rows = 0, pitch = 0;
  std::vector<std::uint8_t> bits;
  bool On(int col, int row) const {
    return (bits[static_cast<std::size_t>(row * pitch + (col >> 3))] >> (7 - (col & 7))) & 1;
  }
};

// A face at one pixel size: the glyphs of the 256 Windows-1252 bytes.
class Font {
 public:
  int ascent = 0, descent = 0;
  std::array<Glyph, 256> glyphs;
};

// Where faces come from: one per platform, kept by the font cache for the whole run.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // Renders the face `name` (as GetFont takes it) at an em of `em` pixels; a missing face
  // falls back to a default monospace face. Throws std::runtime_error when there is none.
  virtual std::unique_ptr<Font> Load(const std::string& name, int em, bool bold) = 0;
};

// The platform's glyph source.
std::unique_ptr<GlyphSource> MakeGlyphSource();

}  // namespace kernel
