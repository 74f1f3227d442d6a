// The desktop's glyph source: fontconfig finds the face (on Windows, where there is none, the
// faces ship beside the program), FreeType renders it monochrome.
#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <strings.h>

#include "base/cp1252.h"
#include "base/executable.h"
#include "kernel/drawing/glyphs.h"
#include "base/translate.h"

namespace kernel {

namespace {

#ifndef _WIN32
// Turns a face name, an em size and a weight into a Font whose glyphs are one-bit masks. The
// public Load maps the name to a family, Resolve turns that into a font file and face index, and
// the private Load rasterises the file. When either of the last two fails, the same path runs once
// more with "monospace", and only a second failure throws. The library and configuration handles
// are opened once in the constructor and shared by later loads.
struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
#endif

// The FreeType library and fontconfig.
class FontSystem : public GlyphSource {
 public:
  // Never reports a failure itself: a handle that could not be opened stays null, and the load
  // methods test for that, so the error appears at the first Load.
  FontSystem() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
#ifndef _WIN32
    config_ = FcInitLoadConfigAndFonts();
#endif
  }
  ~FontSystem() override {
    if (library_ != nullptr) FT_Done_FreeType(library_);
#ifndef _WIN32
    if (config_ != nullptr) FcConfigDestroy(config_);
#endif
  }
  // The object owns raw handles, so a copy would release them twice.
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

 private:
  // Compares whole names without regard to case, which is why "Courier" and "Courier New" need
  // separate rows. A name not in the table passes through unchanged.
  static std::string FamilyFor(const std::string& name) {
    // Arrays, not pointers: the table stays in read-only memory.
    static constexpr struct {
      // Sized to the longest entries with their terminator: "Times New Roman" takes 16,
      // "Liberation Serif" 17. A longer name needs larger arrays to compile.
      char from[16], to[17];
    } kMapped[] = {
        {"Courier", "Liberation Mono"},         {"System", "Liberation Mono"},
        {"MS Sans Serif", "Liberation Sans"},   {"Courier New", "Liberation Mono"},
        {"Arial", "Liberation Sans"},           {"Times New Roman", "Liberation Serif"}};
    for (const auto& m : kMapped) {
      if (strcasecmp(name.c_str(), m.from) == 0) return m.to;
    }
    return name;
  }

#ifdef _WIN32
  // The Liberation faces the program asks for, shipped beside it as Family-Regular.ttf and
  // Family-Bold.ttf; the generic monospace face is Liberation Mono.
  bool Resolve(const std::string& family, bool bold, bool, std::string& file, int& index) {
    static constexpr struct {
      char family[16], stem[15];
    } kShipped[] = {{"Liberation Mono", "LiberationMono"},
                    {"Liberation Sans", "LiberationSans"},
                    {"monospace", "LiberationMono"}};
    const std::string exe = ExecutableFile();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, leaving an empty folder and a
    // relative path.
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    for (const auto& f : kShipped) {
      if (strcasecmp(family.c_str(), f.family) != 0) continue;
      file = folder + f.stem + (bold ? "-Bold.ttf" : "-Regular.ttf");
      index = 0;
      std::FILE* probe = std::fopen(file.c_str(), "rb");
      if (probe == nullptr) return false;
      std::fclose(probe);
      return true;
    }
    return false;
  }
#else
  // The file of the face `family` in the weight asked for. With requireFamily, a match
  // that fontconfig found only by substituting another family counts as missing.
  bool Resolve(const std::string& family, bool bold, bool requireFamily, std::string& file,
               int& index) {
    if (config_ == nullptr || family.empty()) return false;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
    if (!pattern) return false;
    FcChar8* wanted = nullptr;
    std::string wantedFamily;
    // Copied before the substitutions below, which may put other families into the pattern; the
    // string returned belongs to the pattern.
    if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &wanted) == FcResultMatch) {
      wantedFamily = reinterpret_cast<const char*>(wanted);
    }
    // Adding appends a value, so a weight already parsed from the name would otherwise stay ahead
    // of the requested one.
    FcPatternDel(pattern.get(), FC_WEIGHT);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config_, pattern.get(), &result));
    if (!match) return false;
    if (requireFamily) {
      bool same = false;
      FcChar8* got = nullptr;
      // A face may list several family names, for instance in different languages; one equal name
      // is enough.
      for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &got) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(got), wantedFamily.c_str()) == 0) same = true;
      }
      if (!same) return false;
    }
    FcChar8* path = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) return false;
    file = reinterpret_cast<const char*>(path);
    index = 0;
    // Stays 0 unless the match names a face within a collection file.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return true;
  }
#endif

  std::unique_ptr<Font> Load(const std::string& file, int index, int em, bool bold) {
    if (library_ == nullptr) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
    // Closes the face on each return below, before the library itself can be shut down.
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> owner(face, &FT_Done_Face);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;

    auto font = std::make_unique<Font>();
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The Windows metrics are in font units: at em 16 with 2048 units, an ascent of 1854 gives
    // 14.48, stored as 14. The units check keeps the division valid.
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0 && face->units_per_EM > 0) {
      const double scale = static_cast<double>(em) / face->units_per_EM;
      font->ascent = static_cast<int>(std::lround(os2->usWinAscent * scale));
      font->descent = static_cast<int>(std::lround(os2->usWinDescent * scale));
    } else {
      // These metrics are in 1/64 pixel, so adding 32 rounds: 928 (14.5 pixels) becomes 15. The
      // descender is negative below the baseline, hence the sign change.
      font->ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
      font->descent = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    }
    // A face that is already bold must not be thickened again.
    const bool synthBold = bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;

    for (int byte = 0; byte < 256; ++byte) {
      Glyph& g = font->glyphs[static_cast<std::size_t>(byte)];
      // A character without a glyph gets index 0: the face's missing glyph.
      const FT_UInt gi = FT_Get_Char_Index(face, Cp1252ToUnicode(static_cast<std::uint8_t>(byte)));
      if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (synthBold) FT_GlyphSlot_Embolden(slot);
      // Read after emboldening, which can widen the advance, and before the bitmap checks, so a
      // space keeps its advance though it has no bits.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.width == 0 || bm.rows == 0) continue;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      // Whole bytes per row: a width of 10 needs 2. FreeType's own pitch may include padding, so
      // rows are copied one by one.
      g.pitch = (g.width + 7) / 8;
      g.bits.resize(static_cast<std::size_t>(g.pitch) * static_cast<std::size_t>(g.rows));
      for (int row = 0; row < g.rows; ++row) {
        // A negative pitch means rows stored bottom up: with 3 rows, row 0 is read from two
        // pitches into the buffer.
        const unsigned char* src = bm.pitch >= 0
                                       ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                       : bm.buffer + static_cast<std::ptrdiff_t>(g.rows - 1 - row) * -bm.pitch;
        std::copy(src, src + g.pitch, g.bits.begin() + static_cast<std::ptrdiff_t>(row) * g.pitch);
      }
    }
    return font;
  }

 public:
  // The face asked for, else the default monospace face.
  std::unique_ptr<Font> Load(const std::string& name, int em, bool bold) override {
    std::string file;
    int index = 0;
    if (Resolve(FamilyFor(name), bold, true, file, index)) {
      if (auto font = Load(file, index, em, bold)) return font;
    }
    // The generic name normally resolves to a face with a different family name, so requiring the
    // same family would reject it.
    if (Resolve("monospace", bold, false, file, index)) {
      if (auto font = Load(file, index, em, bold)) return font;
    }
    throw std::runtime_error(TrArgs("Keine Schriftart gefunden: %1", {name}));
  }

 private:
  FT_Library library_ = nullptr;
#ifndef _WIN32
  FcConfig* config_ = nullptr;
#endif
};

}  // namespace

std::unique_ptr<GlyphSource> MakeGlyphSource() { return std::make_unique<FontSystem>(); }

}  // namespace kernel
