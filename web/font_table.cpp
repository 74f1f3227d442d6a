// The web build's glyph source: the tables tools/glyph_table.cpp rendered at build time.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <strings.h>

#include "kernel/drawing/glyphs.h"
#include "web/glyph_table.h"
#include "base/translate.h"

namespace kernel {

namespace {

class TableSource : public GlyphSource {
 public:
  std::unique_ptr<Font> Load(const std::string& name, int em, bool bold) override;
};

std::unique_ptr<Font> TableSource::Load(const std::string& name, int em, bool bold) {
  using glyph_table::FaceRecord;
  // The face asked for; a size or weight the program never draws with takes the nearest
  // that was rendered, an unknown face the first (the monospace start font).
  const FaceRecord* best = nullptr;
  long long bestScore = 0;
  for (int i = 0; i < glyph_table::kFaceCount; ++i) {
    const FaceRecord& f = glyph_table::kFaces[i];
    const long long score = (strcasecmp(f.name, name.c_str()) == 0 ? 0 : 1'000'000) +
                            (f.bold == bold ? 0 : 10'000) + std::llabs(static_cast<long long>(f.em) - em);
    if (best == nullptr || score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  if (best == nullptr) throw std::runtime_error(TrArgs("Keine Schriftart gefunden: %1", {name}));
  auto font = std::make_unique<Font>();
  font->ascent = best->ascent;
  font->descent = best->descent;
  for (int byte = 0; byte < 256; ++byte) {
    const glyph_table::GlyphRecord& r = best->glyphs[byte];
    Glyph& g = font->glyphs[static_cast<std::size_t>(byte)];
    g.advance = r.advance;
    g.left = r.left;
    g.top = r.top;
    g.width = r.width;
    g.rows = r.rows;
    g.pitch = (g.width + 7) / 8;
    const std::uint8_t* bits = best->bits + r.offset;
    g.bits.assign(bits, bits + static_cast<std::ptrdiff_t>(g.pitch) * g.rows);
  }
  return font;
}

}  // namespace

std::unique_ptr<GlyphSource> MakeGlyphSource() { return std::make_unique<TableSource>(); }

}  // namespace kernel
