#include "gif/film.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/ioerror.h"
#include "base/translate.h"

namespace gif {

namespace {

// Application extension: play the frames again and again.
constexpr std::uint8_t kLoop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                    'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};

// Frames of at most this many pixels are tried two ways; their data (at most 12 bits a
// pixel) fits the coder's output buffer.
constexpr long long kTrialArea = 16384;

inline std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The first column in [from, to) where rows a and b differ, `to` when none; eight at a time.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
  int x = from;
  for (; x + 8 <= to; x += 8) {
    const std::uint64_t d = Load8(a + x) ^ Load8(b + x);
    if (d != 0) {
      if constexpr (std::endian::native == std::endian::little) return x + (std::countr_zero(d) >> 3);
      return x + (std::countl_zero(d) >> 3);
    }
  }
  for (; x < to; ++x)
    if (a[x] != b[x]) return x;
  return to;
}

// One past the last column in [from, to) where rows a and b differ, `from` when none.
int LastDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
  int e = to;
  for (; e - 8 >= from; e -= 8) {
    const std::uint64_t d = Load8(a + e - 8) ^ Load8(b + e - 8);
    if (d != 0) {
      if constexpr (std::endian::native == std::endian::little) return e - (std::countl_zero(d) >> 3);
      return e - (std::countr_zero(d) >> 3);
    }
  }
  for (; e > from; --e)
    if (a[e - 1] != b[e - 1]) return e;
  return from;
}

}  // namespace

void Film::Picture::Allocate(std::size_t bytes) {
  Release();
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(p);
  bytes_ = bytes;
}

void Film::Picture::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, bytes_);
  data_ = nullptr;
  bytes_ = 0;
}

Film::Film() : coder_(MakeCoder()) {}

Film::~Film() { Discard(); }

bool Film::IsOpen() const { return lzw::IsOpen(*coder_); }

void Film::Discard() noexcept {
  lzw::Discard(*coder_);
  shown_.Release();
  next_.Release();
  either_.reset();
  frames_ = 0;
}

void Film::Begin(const std::string& path, int width, int height, const ColorTable& colors) {
  Discard();
  if (width < 1 || height < 1 || width > kMaxWidth || height > kMaxHeight) {
    throw kernel::IoError(kernel::TrArgs("Leerer Bildausschnitt, nichts gespeichert: %1",
                                          {kernel::FileNameText(path)}));
  }
  try {
    lzw::OpenTemp(*coder_, path);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    shown_.Allocate(pixels);
    next_.Allocate(pixels);
    either_.reset(new std::uint8_t[static_cast<std::size_t>(width)]);
  } catch (...) {
    Discard();
    throw;
  }
  given_ = colors;
  compact_.fill(0);
  std::fill(std::begin(compactOf_), std::end(compactOf_), static_cast<std::int16_t>(-1));
  compactCount_ = 0;
  largestIndex_ = 0;
  width_ = width;
  height_ = height;
  frames_ = 0;
}

// Equal colours share an entry: a palette may show one colour under several indices.
int Film::CompactIndex(int index) {
  if (compactOf_[index] >= 0) return compactOf_[index];
  const std::uint8_t* rgb = given_.data() + 3 * index;
  int c = 0;
  while (c < compactCount_ && std::memcmp(compact_.data() + 3 * c, rgb, 3) != 0) ++c;
  if (c == compactCount_) {
    std::memcpy(compact_.data() + 3 * c, rgb, 3);
    ++compactCount_;  // at most 256: given_ has no more colours
  }
  compactOf_[index] = static_cast<std::int16_t>(c);
  return c;
}

void Film::AddFrame(int x, int y, int width, int height, int delay, const RowSource& rows) {
  const Area area{x, y, width, height};
  AddFrame(std::span<const Area>(&area, 1), delay, rows);
}

void Film::AddFrame(std::span<const Area> areas, int delay, const RowSource& rows) {
  Coder& s = *coder_;
  if (!lzw::IsOpen(s)) return;
  if (!rows) {
    const std::string path = lzw::Path(s);
    Discard();
    throw kernel::IoError(kernel::TrArgs("Keine Bildquelle gesetzt: %1", {kernel::FileNameText(path)}));
  }
  delay = std::clamp(delay, 0, 0xFFFF);
  try {
    WriteFrame(areas, delay, rows);
  } catch (...) {
    Discard();
    throw;
  }
  ++frames_;
}

void Film::WriteFrame(std::span<const Area> given, int delay, const RowSource& rows) {
  Coder& s = *coder_;
  const bool first = frames_ == 0;
  const auto rowOf = [this](Picture& p, int row) {
    return p.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
  };
  // The first frame goes straight into the picture; a later one is compared with it.
  // Outside the areas the two pictures agree.
  Picture& in = first ? shown_ : next_;
  areas_.clear();
  for (Area a : given) {
    // Kept inside the picture: a decoder may refuse a frame that reaches beyond it.
    a.x = std::clamp(a.x, 0, width_ - 1);
    a.y = std::clamp(a.y, 0, height_ - 1);
    a.width = std::clamp(a.width, 1, width_ - a.x);
    a.height = std::clamp(a.height, 1, height_ - a.y);
    for (int r = 0; r < a.height; ++r) rows(a.x, a.y + r, a.width, rowOf(in, a.y + r) + a.x);
    areas_.push_back(a);
  }

  // The frame's rectangle: the first frame's is the areas' bounding box, a later one's that
  // of the pixels they change. `partial`: it holds unchanged pixels.
  int top = height_, bottom = 0, left = width_, right = 0;
  bool partial = false;
  int changedAreas = 0;
  for (const Area& a : areas_) {
    int t = a.y, b = a.y + a.height, l = a.x, e = a.x + a.width;
    if (!first) {
      while (t < b && std::memcmp(rowOf(next_, t) + a.x, rowOf(shown_, t) + a.x, a.width) == 0) ++t;
      if (t == b) continue;
      while (std::memcmp(rowOf(next_, b - 1) + a.x, rowOf(shown_, b - 1) + a.x, a.width) == 0) --b;
      l = a.x + a.width;
      e = a.x;
      for (int r = t; r < b; ++r) {
        const std::uint8_t* p = rowOf(next_, r);
        const std::uint8_t* q = rowOf(shown_, r);
        if (std::memcmp(p + a.x, q + a.x, a.width) == 0) {
          partial = true;
          continue;
        }
        l = std::min(l, FirstDifference(p, q, a.x, l));
        e = std::max(e, LastDifference(p, q, std::max(e, l), a.x + a.width));
      }
    }
    ++changedAreas;
    top = std::min(top, t);
    bottom = std::max(bottom, b);
    left = std::min(left, l);
    right = std::max(right, e);
  }
  if (top >= bottom) {
    // Nothing changed: a frame still carries the time, with one unchanged pixel.
    left = areas_.empty() ? 0 : areas_.front().x;
    top = areas_.empty() ? 0 : areas_.front().y;
    right = left + 1;
    bottom = top + 1;
    partial = !first;
  }
  // Several areas may leave unchanged pixels between them.
  if (!first && changedAreas > 1) partial = true;

  // The colours the changed pixels need (they all lie in the areas); the unchanged ones
  // become transparent, under an index none of them needs.
  std::uint64_t used[4] = {};
  for (const Area& a : areas_) {
    const int from = std::max(a.x, left), to = std::min(a.x + a.width, right);
    for (int r = std::max(a.y, top); r < std::min(a.y + a.height, bottom); ++r) {
      const std::uint8_t* p = rowOf(in, r);
      const std::uint8_t* q = rowOf(shown_, r);
      int last = -1;
      for (int i = from; i < to;) {
        if (!first && i + 8 <= to && Load8(p + i) == Load8(q + i)) {
          partial = true;
          i += 8;
          continue;
        }
        if (!first && p[i] == q[i]) {
          partial = true;
        } else if (p[i] != last) {
          last = p[i];
          const int c = CompactIndex(last);
          used[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
        ++i;
      }
    }
  }
  int transparent = -1;
  for (int w = 0; partial && transparent < 0 && w < 4; ++w) {
    if (~used[w] != 0) transparent = 64 * w + std::countr_zero(~used[w]);
  }
  // With all 256 colours in use, the unchanged pixels keep theirs, already counted.
  int largest = std::max(transparent, 0);
  for (int w = 3; w >= 0; --w) {
    if (used[w] != 0) {
      largest = std::max(largest, 64 * w + 63 - std::countl_zero(used[w]));
      break;
    }
  }
  int codeSize = std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(largest))));

  // An unchanged pixel is written transparent or, in the areas, in its own colour where
  // that makes the longer string and the codes can name it.
  std::uint8_t* own = either_.get();
  const int clear = std::max(transparent, 0);
  const auto fill = [&](std::uint8_t* out, int r, int from, int to) {
    const std::uint8_t* p = rowOf(in, r);
    const std::uint8_t* q = rowOf(shown_, r);
    int last = p[from];
    int colour = CompactIndex(last);
    int ownColour = colour < 1 << codeSize ? colour : clear;
    std::uint64_t last8 = 0x0101010101010101ull * static_cast<std::uint8_t>(last);
    for (int i = from; i < to;) {
      if (transparent >= 0 && i + 8 <= to) {
        const std::uint64_t now = Load8(p + i);
        if (now == last8 && now == Load8(q + i)) {
          std::memset(out + (i - left), clear, 8);
          std::memset(own + (i - left), ownColour, 8);
          i += 8;
          continue;
        }
      }
      if (p[i] != last) {
        last = p[i];
        colour = CompactIndex(last);
        ownColour = colour < 1 << codeSize ? colour : clear;
        last8 = 0x0101010101010101ull * static_cast<std::uint8_t>(last);
      }
      const bool same = transparent >= 0 && p[i] == q[i];
      out[i - left] = static_cast<std::uint8_t>(same ? clear : colour);
      own[i - left] = static_cast<std::uint8_t>(same ? ownColour : colour);
      ++i;
    }
  };
  // `whole`: every pixel may be written in its colour, not only those in the areas;
  // `coloursFirst`: the colour is the first choice and transparency the other.
  const auto encode = [&](Coder& c, bool whole, bool coloursFirst) {
    lzw::BeginImageData(c, codeSize);
    std::uint8_t* out = lzw::RowBuffer(c);
    for (int r = top; r < bottom; ++r) {
      if (transparent < 0) {
        // Every pixel in its colour: the first frame, or all 256 colours in use.
        fill(out, r, left, right);
        lzw::Compress(c, out, right - left);
        continue;
      }
      if (whole) {
        fill(out, r, left, right);
      } else {
        std::memset(out, clear, static_cast<std::size_t>(right - left));
        std::memset(own, clear, static_cast<std::size_t>(right - left));
        for (const Area& a : areas_) {
          if (r < a.y || r >= a.y + a.height) continue;
          const int from = std::max(a.x, left), to = std::min(a.x + a.width, right);
          if (from < to) fill(out, r, from, to);
        }
      }
      if (coloursFirst) {
        lzw::CompressEither(c, own, out, right - left);
      } else {
        lzw::CompressEither(c, out, own, right - left);
      }
    }
    lzw::EndImageData(c);
  };

  // A small frame is written both ways, transparency first and colours first, and the
  // shorter kept: where an object moved over a plain ground, its colour joins the ground's
  // unchanged pixels into one long string.
  const long long area = static_cast<long long>(right - left) * (bottom - top);
  std::vector<std::uint8_t> data;
  if (transparent >= 0 && area <= kTrialArea) {
    if (!trial_) trial_ = MakeCoder();
    int all = largest;
    for (int r = top; r < bottom; ++r) {
      const std::uint8_t* p = rowOf(in, r);
      for (int i = left; i < right; ++i) all = std::max(all, CompactIndex(p[i]));
    }
    const int transparentFirst = codeSize;
    encode(*trial_, true, false);
    lzw::TakeOutput(*trial_, data);
    codeSize = std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(all))));
    std::vector<std::uint8_t> colours;
    encode(*trial_, true, true);
    lzw::TakeOutput(*trial_, colours);
    if (colours.size() < data.size()) {
      data.swap(colours);
      largest = all;
    } else {
      codeSize = transparentFirst;
    }
  }
  largestIndex_ = std::max(largestIndex_, largest);

  // Graphic control extension: the frame stays when the next is drawn over it, and its
  // transparent pixels show the picture under it.
  lzw::OutByte(s, 0x21);
  lzw::OutByte(s, 0xF9);
  lzw::OutByte(s, 4);
  lzw::OutByte(s, static_cast<std::uint8_t>(1 << 2 | (transparent >= 0 ? 1 : 0)));
  lzw::OutWord(s, delay);
  lzw::OutByte(s, static_cast<std::uint8_t>(std::max(transparent, 0)));
  lzw::OutByte(s, 0);

  lzw::OutByte(s, 0x2C);
  lzw::OutWord(s, left);
  lzw::OutWord(s, top);
  lzw::OutWord(s, right - left);
  lzw::OutWord(s, bottom - top);
  lzw::OutByte(s, 0);  // no local table, not interlaced

  if (data.empty()) {
    encode(s, false, false);
  } else {
    lzw::Out(s, data.data(), data.size());
  }

  // The two pictures agree again.
  Picture& to = first ? next_ : shown_;
  for (const Area& a : areas_) {
    for (int r = a.y; r < a.y + a.height; ++r) {
      std::memcpy(rowOf(to, r) + a.x, rowOf(in, r) + a.x, static_cast<std::size_t>(a.width));
    }
  }
}

void Film::Finish() {
  Coder& frames = *coder_;
  if (!lzw::IsOpen(frames)) return;
  try {
    // The table as long as the largest index written needs: 2, 4, 8 .. 256 entries.
    const int tableBits = std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(largestIndex_))));
    const CoderPtr whole = MakeCoder();
    lzw::OpenTemp(*whole, lzw::Path(frames));
    lzw::OutScreenHeader(*whole, "GIF89a", width_, height_, compact_, tableBits);
    lzw::Out(*whole, kLoop, sizeof kLoop);
    lzw::CopyFile(*whole, frames);
    lzw::OutByte(*whole, 0x3B);
    lzw::Commit(*whole);
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
}

}  // namespace gif
