#include "gif/film.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <tuple>
#include <vector>

#include "base/ioerror.h"
#include "base/translate.h"

namespace gif {

namespace {

// Application extension: play the frames again and again.
constexpr std::uint8_t kLoop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                    'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};

// Frames of at most this many pixels are tried each way; their data (at most 12 bits a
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

// Whether the n bytes at a and b agree. By hand rather than memcmp, which the sanitizers
// intercept and hand to the fuzzer's comparison hook on every row.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const std::uint64_t d = (Load8(a + i) ^ Load8(b + i)) | (Load8(a + i + 8) ^ Load8(b + i + 8)) |
                            (Load8(a + i + 16) ^ Load8(b + i + 16)) | (Load8(a + i + 24) ^ Load8(b + i + 24));
    if (d != 0) return false;
  }
  for (; i + 8 <= n; i += 8)
    if (Load8(a + i) != Load8(b + i)) return false;
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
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

// ---- the frames read back when the film finishes ----
//
// The frames are written as they come, with the colours numbered in the order they first
// appeared. Only at the end is it known which colours the frames share; then each frame's
// codes are copied with the colours renumbered so that the colours most frames use come
// first: a frame then needs narrower codes (its minimum code size covers only the largest
// index it uses). Renumbering leaves the strings of the coding as they are; only the codes
// that name single pixels change, those of the strings move with the clear code, and the
// widths follow the position of each code since the last clear.

[[noreturn]] void Corrupt(Coder& c) { throw kernel::IoError(kernel::IoErrorMessage(EIO, lzw::Path(c))); }

// The width of the code at `position` since the last clear code, with minimum code size m.
inline int CodeWidth(int m, int position) {
  return std::min(12, static_cast<int>(std::bit_width(static_cast<unsigned>((1 << m) + 1 + position))));
}

// The bits of the codes at positions 0 .. n - 1.
long long SumWidths(int n, int m) {
  long long sum = 0;
  for (int j = 0, w = m + 1; j < n; ++w) {
    const int last = w >= 12 ? n - 1 : std::min(n - 1, (1 << w) - (1 << m) - 2);
    sum += static_cast<long long>(last - j + 1) * w;
    j = last + 1;
  }
  return sum;
}

constexpr int kSizes = 9;  // minimum code sizes 2 .. 8, indexed as they are
// Frame groups weighed while the table's order is sought: a few milliseconds at most.
constexpr long long kSwapEffort = 1'000'000;
// Colour sets up to which the order filled code size by code size is tried.
constexpr std::size_t kFilledSets = 2048;
constexpr long long kNever = std::numeric_limits<long long>::max() / 4;

// The colours a frame's pixels show and whether some are transparent.
struct Symbols {
  std::array<std::uint64_t, 4> colours{};
  bool transparent = false;
  // Spelt out: the browser build's library has no <=> for std::array.
  bool operator<(const Symbols& o) const {
    return std::tie(colours, transparent) < std::tie(o.colours, o.transparent);
  }
};

// Frames that use the same symbols, with their bytes at each minimum code size (kNever where
// the strings would not fit the code space).
struct Use {
  Symbols symbols;
  std::array<long long, kSizes> bytes{};
};

// The index each colour gets and the transparent index of the frames that use `symbols`.
struct Placed {
  int transparent = 0;
  int largest = 0;  // the largest index they use
};
// From the indices the colours take.
Placed Place(const std::array<std::uint64_t, 4>& taken, bool transparent) {
  Placed p;
  for (int w = 3; w >= 0; --w) {
    if (taken[static_cast<std::size_t>(w)] != 0) {
      p.largest = 64 * w + 63 - std::countl_zero(taken[static_cast<std::size_t>(w)]);
      break;
    }
  }
  if (transparent) {
    int w = 0;
    while (w < 3 && ~taken[static_cast<std::size_t>(w)] == 0) ++w;  // a frame with transparent pixels shows at most 255 colours
    p.transparent = 64 * w + std::countr_zero(~taken[static_cast<std::size_t>(w)]);
    p.largest = std::max(p.largest, p.transparent);
  }
  return p;
}

// The indices the colours of `symbols` take when colour c gets index at[c].
std::array<std::uint64_t, 4> Taken(const Symbols& symbols, const std::vector<int>& at) {
  std::array<std::uint64_t, 4> taken{};
  for (int w = 0; w < 4; ++w) {
    for (std::uint64_t bits = symbols.colours[static_cast<std::size_t>(w)]; bits != 0; bits &= bits - 1) {
      const int i = at[static_cast<std::size_t>(64 * w + std::countr_zero(bits))];
      taken[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63);
    }
  }
  return taken;
}

Placed Place(const Symbols& symbols, const std::vector<int>& at) { return Place(Taken(symbols, at), symbols.transparent); }

inline int MinCodeSize(int largest) {
  return std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(largest))));
}

struct FilmCost {
  long long bytes = 0;  // of the frames and the table
  int tableBits = 1;
};
FilmCost Cost(const std::vector<Use>& uses, const std::vector<int>& at) {
  FilmCost cost;
  int largest = 1;
  for (const Use& u : uses) {
    const Placed p = Place(u.symbols, at);
    cost.bytes = std::min(kNever, cost.bytes + u.bytes[static_cast<std::size_t>(MinCodeSize(p.largest))]);
    largest = std::max(largest, p.largest);
  }
  cost.tableBits = static_cast<int>(std::bit_width(static_cast<unsigned>(largest)));
  cost.bytes = std::min(kNever, cost.bytes + (3LL << cost.tableBits));
  return cost;
}

// An order whose cost is kept while pairs of indices are swapped: a swap moves one index of
// the uses that show one of the two colours and not the other, and only theirs are placed
// again. Costs exactly as Cost does.
class Swaps {
 public:
  Swaps(const std::vector<Use>& uses, const std::vector<int>& at)
      : uses_(uses), at_(at), colourAt_(at.size()), words_((uses.size() + 63) / 64), shows_(at.size() * words_, 0) {
    for (std::size_t c = 0; c < at.size(); ++c) colourAt_[static_cast<std::size_t>(at[c])] = static_cast<int>(c);
    placed_.reserve(uses_.size());
    for (std::size_t i = 0; i < uses_.size(); ++i) {
      const Symbols& s = uses_[i].symbols;
      for (int w = 0; w < 4; ++w) {
        for (std::uint64_t bits = s.colours[static_cast<std::size_t>(w)]; bits != 0; bits &= bits - 1) {
          const auto c = static_cast<std::size_t>(64 * w + std::countr_zero(bits));
          shows_[c * words_ + i / 64] |= std::uint64_t{1} << (i % 64);
        }
      }
      const std::array<std::uint64_t, 4> taken = Taken(s, at_);
      const int largest = Place(taken, s.transparent).largest;
      placed_.push_back({taken, largest});
      sum_ += Bytes(i, largest);
      ++widths_[Width(largest)];
    }
    total_ = Total(sum_, widths_);
    // Two colours that the same uses show change nothing when swapped; most pairs are such.
    const auto row = [&](int c) { return shows_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c) * words_); };
    std::vector<int> byUses(at.size());
    for (std::size_t c = 0; c < at.size(); ++c) byUses[c] = static_cast<int>(c);
    std::sort(byUses.begin(), byUses.end(), [&](int x, int y) {
      return std::lexicographical_compare(row(x), row(x + 1), row(y), row(y + 1));
    });
    std::vector<int> kind(at.size(), 0);
    for (std::size_t k = 1; k < byUses.size(); ++k) {
      const int x = byUses[k - 1], y = byUses[k];
      kind[static_cast<std::size_t>(y)] = kind[static_cast<std::size_t>(x)] + (std::equal(row(x), row(x + 1), row(y)) ? 0 : 1);
    }
    kindAt_.resize(at.size());
    for (std::size_t c = 0; c < at.size(); ++c) kindAt_[static_cast<std::size_t>(at[c])] = kind[c];
  }

  // The cost with the colours at indices a and b swapped.
  long long Try(int a, int b) const {
    if (kindAt_[static_cast<std::size_t>(a)] == kindAt_[static_cast<std::size_t>(b)]) return total_;
    Wide sum = sum_;
    std::array<int, kWidths> widths = widths_;
    Walk(a, b, [&](std::size_t i, const Kept& now) {
      const int old = placed_[i].largest;
      sum += Bytes(i, now.largest) - Bytes(i, old);
      --widths[Width(old)];
      ++widths[Width(now.largest)];
    });
    return Total(sum, widths);
  }
  // Swaps them.
  void Take(int a, int b) {
    Walk(a, b, [&](std::size_t i, const Kept& now) {
      const int old = placed_[i].largest;
      sum_ += Bytes(i, now.largest) - Bytes(i, old);
      --widths_[Width(old)];
      ++widths_[Width(now.largest)];
      placed_[i] = now;
    });
    total_ = Total(sum_, widths_);
    const int ca = colourAt_[static_cast<std::size_t>(a)], cb = colourAt_[static_cast<std::size_t>(b)];
    std::swap(at_[static_cast<std::size_t>(ca)], at_[static_cast<std::size_t>(cb)]);
    std::swap(colourAt_[static_cast<std::size_t>(a)], colourAt_[static_cast<std::size_t>(b)]);
    std::swap(kindAt_[static_cast<std::size_t>(a)], kindAt_[static_cast<std::size_t>(b)]);
  }
  const std::vector<int>& Order() const { return at_; }

 private:
  // Wide enough for any number of uses at kNever bytes each.
  __extension__ typedef __int128 Wide;
  static constexpr int kWidths = 10;  // bit widths of the largest index, 0 .. 9
  struct Kept {
    std::array<std::uint64_t, 4> taken;
    int largest;
  };

  // Hands f each use that swapping the colours at indices a and b changes, and what it
  // becomes: those that show one of the two colours and not the other.
  template <class F>
  void Walk(int a, int b, F&& f) const {
    const std::uint64_t* showsA = shows_.data() + static_cast<std::size_t>(colourAt_[static_cast<std::size_t>(a)]) * words_;
    const std::uint64_t* showsB = shows_.data() + static_cast<std::size_t>(colourAt_[static_cast<std::size_t>(b)]) * words_;
    for (std::size_t w = 0; w < words_; ++w) {
      for (std::uint64_t bits = showsA[w] & ~showsB[w]; bits != 0; bits &= bits - 1) {
        const std::size_t i = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        f(i, Moved(i, a, b));
      }
      for (std::uint64_t bits = showsB[w] & ~showsA[w]; bits != 0; bits &= bits - 1) {
        const std::size_t i = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        f(i, Moved(i, b, a));
      }
    }
  }
  // Use i with its colour at index `from` moved to `to`.
  Kept Moved(std::size_t i, int from, int to) const {
    Kept now = placed_[i];
    now.taken[static_cast<std::size_t>(from >> 6)] &= ~(std::uint64_t{1} << (from & 63));
    now.taken[static_cast<std::size_t>(to >> 6)] |= std::uint64_t{1} << (to & 63);
    now.largest = Place(now.taken, uses_[i].symbols.transparent).largest;
    return now;
  }
  static std::size_t Width(int largest) { return static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(largest))); }
  long long Bytes(std::size_t use, int largest) const {
    return uses_[use].bytes[static_cast<std::size_t>(MinCodeSize(largest))];
  }
  // As Cost: the frames' bytes, then the table of the largest index any of them uses.
  static long long Total(Wide sum, const std::array<int, kWidths>& widths) {
    int tableBits = 1;
    for (int w = kWidths - 1; w > 1; --w) {
      if (widths[static_cast<std::size_t>(w)] > 0) {
        tableBits = w;
        break;
      }
    }
    const long long frames = sum < kNever ? static_cast<long long>(sum) : kNever;
    return std::min(kNever, frames + (3LL << tableBits));
  }

  const std::vector<Use>& uses_;
  std::vector<int> at_;        // colour -> index
  std::vector<int> colourAt_;  // index -> colour
  std::size_t words_;          // of a set of uses
  std::vector<std::uint64_t> shows_;  // of each colour, the set of uses that show it
  std::vector<int> kindAt_;    // of each index: equal for colours the same uses show
  std::vector<Kept> placed_;   // of each use
  Wide sum_ = 0;
  std::array<int, kWidths> widths_{};  // uses by the bit width of their largest index
  long long total_ = 0;
};

// The table's order, as the index of each colour: the order they appeared in (as the frames
// are written), by the number of frames that show them, or by the bytes of those frames,
// whichever makes the film smallest; then pairs swapped while that makes it smaller still.
std::vector<int> TableOrder(const std::vector<Use>& uses, int colours) {
  std::vector<int> best(static_cast<std::size_t>(colours));
  for (int c = 0; c < colours; ++c) best[static_cast<std::size_t>(c)] = c;
  long long bestBytes = Cost(uses, best).bytes;
  const auto tryOrder = [&](std::vector<int> at) {
    const long long bytes = Cost(uses, at).bytes;
    if (bytes < bestBytes) {
      bestBytes = bytes;
      best = std::move(at);
    }
  };
  for (int weighByBytes = 0; weighByBytes < 2; ++weighByBytes) {
    std::vector<long long> weight(static_cast<std::size_t>(colours), 0);
    for (const Use& u : uses) {
      const long long add = weighByBytes ? u.bytes[8] : 1;
      for (int w = 0; w < 4; ++w)
        for (std::uint64_t bits = u.symbols.colours[w]; bits != 0; bits &= bits - 1)
          weight[static_cast<std::size_t>(64 * w + std::countr_zero(bits))] += add;
    }
    std::vector<int> byWeight(best.size());
    for (int c = 0; c < colours; ++c) byWeight[static_cast<std::size_t>(c)] = c;
    std::stable_sort(byWeight.begin(), byWeight.end(), [&](int a, int b) {
      return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
    });
    std::vector<int> at(best.size());
    for (int i = 0; i < colours; ++i) at[static_cast<std::size_t>(byWeight[static_cast<std::size_t>(i)])] = i;
    tryOrder(std::move(at));
    // Each frame taken scans all the others: only for films whose frames show a bounded
    // number of colour sets (a program's few colours always do).
    if (weighByBytes || uses.size() > kFilledSets) continue;
    // The code sizes filled in turn, each with the frames that save the most bytes for the
    // colours they add; the colours left over follow by the number of frames.
    std::vector<int> filled(best.size(), -1);
    std::array<std::uint64_t, 4> placed{};
    int count = 0;
    std::vector<bool> fits(uses.size(), false);
    for (int size = 2; size < 8; ++size) {
      const int slots = 1 << size;
      for (;;) {
        std::size_t pick = uses.size();
        double most = 0;
        for (std::size_t i = 0; i < uses.size(); ++i) {
          if (fits[i]) continue;
          const Symbols& u = uses[i].symbols;
          int shown = 0, added = 0;
          for (int w = 0; w < 4; ++w) {
            shown += std::popcount(u.colours[static_cast<std::size_t>(w)]);
            added += std::popcount(u.colours[static_cast<std::size_t>(w)] & ~placed[static_cast<std::size_t>(w)]);
          }
          if (shown + (u.transparent ? 1 : 0) > slots || count + added > slots) continue;
          const double saves = static_cast<double>(uses[i].bytes[8] - uses[i].bytes[static_cast<std::size_t>(size)]);
          if (saves / (added + 1) > most) {
            most = saves / (added + 1);
            pick = i;
          }
        }
        if (pick == uses.size()) break;
        fits[pick] = true;
        for (int w = 0; w < 4; ++w) {
          for (std::uint64_t bits = uses[pick].symbols.colours[static_cast<std::size_t>(w)] & ~placed[static_cast<std::size_t>(w)];
               bits != 0; bits &= bits - 1)
            filled[static_cast<std::size_t>(64 * w + std::countr_zero(bits))] = count++;
          placed[static_cast<std::size_t>(w)] |= uses[pick].symbols.colours[static_cast<std::size_t>(w)];
        }
      }
    }
    for (int c : byWeight)
      if (filled[static_cast<std::size_t>(c)] < 0) filled[static_cast<std::size_t>(c)] = count++;
    tryOrder(std::move(filled));
  }
  // Swaps among the first entries, where the narrow codes are won; a bounded effort.
  const int swappable = std::min(colours, 16);
  Swaps swaps(uses, best);
  long long effort = 0;
  for (int round = 0; round < 4; ++round) {
    const long long before = bestBytes;
    for (int a = 0; a < swappable; ++a) {
      for (int b = a + 1; b < colours && effort < kSwapEffort; ++b) {
        effort += static_cast<long long>(uses.size());
        const long long bytes = swaps.Try(a, b);
        if (bytes < bestBytes) {
          bestBytes = bytes;
          swaps.Take(a, b);
        }
      }
    }
    if (bestBytes == before) break;
  }
  return swaps.Order();
}

// The frames' file, read in large pieces.
class FileReader {
 public:
  explicit FileReader(Coder& c) : c_(c), buffer_(new std::uint8_t[kPiece]) {}
  std::uint64_t Tell() const { return start_ + at_; }
  void Seek(std::uint64_t to) {
    if (to >= start_ && to <= start_ + count_) {
      at_ = static_cast<std::size_t>(to - start_);
    } else {
      start_ = to;
      at_ = count_ = 0;
    }
  }
  bool AtEnd() {
    if (at_ == count_) Fill();
    return count_ == 0;
  }
  std::uint8_t Byte() {
    if (at_ == count_) {
      Fill();
      if (count_ == 0) Corrupt(c_);
    }
    return buffer_[at_++];
  }
  Coder& coder() { return c_; }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  void Fill() {
    start_ += at_;
    at_ = 0;
    count_ = lzw::ReadFile(c_, start_, buffer_.get(), kPiece);
  }
  Coder& c_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t start_ = 0;
  std::size_t at_ = 0, count_ = 0;
};

// Codes from a frame's sub-blocks.
class CodeReader {
 public:
  explicit CodeReader(FileReader& f) : f_(f) {}
  int Read(int width) {
    while (count_ < width) {
      if (left_ == 0 && (left_ = f_.Byte()) == 0) Corrupt(f_.coder());
      bits_ |= static_cast<std::uint64_t>(f_.Byte()) << count_;
      count_ += 8;
      --left_;
    }
    const int code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    count_ -= width;
    return code;
  }
  // Past the rest of the data and the block terminator.
  void Close() {
    for (; left_ > 0; --left_) f_.Byte();
    while ((left_ = f_.Byte()) != 0)
      for (; left_ > 0; --left_) f_.Byte();
  }

 private:
  FileReader& f_;
  int left_ = 0;  // bytes left in the sub-block
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

enum class CodeKind { kClear, kData, kEnd };

// Hands every code of a frame's data with minimum code size m to see(code, kind, position),
// position counting the pixel codes since the last clear code; the pixels the strings make
// tell where the end code stands.
template <class See>
void WalkCodes(FileReader& f, int m, long long pixels, See&& see) {
  CodeReader r(f);
  const int clear = 1 << m, end = clear + 1;
  std::uint16_t length[4096];
  const auto lengthOf = [&](int code) { return code < clear ? 1 : static_cast<int>(length[code]); };
  if (r.Read(m + 1) != clear) Corrupt(f.coder());
  see(clear, CodeKind::kClear, 0);
  int next = clear + 2, position = 0, previous = -1;
  for (long long done = 0;;) {
    if (done == pixels) {
      if (position == 0 || r.Read(CodeWidth(m, position - 1)) != end) Corrupt(f.coder());
      see(end, CodeKind::kEnd, position);
      break;
    }
    const int code = r.Read(CodeWidth(m, position));
    if (code == clear) {
      see(code, CodeKind::kClear, position);
      next = clear + 2;
      position = 0;
      previous = -1;
      continue;
    }
    int n;
    if (code < clear) {
      n = 1;
    } else if (code > end && code < next) {
      n = length[code];
    } else if (code == next && previous >= 0) {
      n = lengthOf(previous) + 1;
    } else {
      Corrupt(f.coder());
    }
    if (previous >= 0 && next < 4096) length[next++] = static_cast<std::uint16_t>(lengthOf(previous) + 1);
    done += n;
    if (done > pixels) Corrupt(f.coder());
    see(code, CodeKind::kData, position);
    previous = code;
    ++position;
  }
  r.Close();
}

// One frame after the other: its control extension, its descriptor and its data.
class FrameReader {
 public:
  explicit FrameReader(Coder& c) : f_(c) {}
  bool Next() {
    if (f_.AtEnd()) return false;
    for (std::uint8_t& b : control_) b = f_.Byte();
    for (std::uint8_t& b : descriptor_) b = f_.Byte();
    if (control_[0] != 0x21 || control_[1] != 0xF9 || descriptor_[0] != 0x2C) Corrupt(f_.coder());
    minCodeSize_ = f_.Byte();
    if (minCodeSize_ < 2 || minCodeSize_ > 8) Corrupt(f_.coder());
    data_ = f_.Tell();
    return true;
  }

  // Adds the frame to the uses: its symbols and its bytes at each minimum code size. Returns
  // the index of its use.
  std::size_t Measure(std::vector<Use>& uses, std::map<Symbols, std::size_t>& found) {
    const int m = minCodeSize_;
    std::array<long long, kSizes> bits{};
    int longest = 0;  // the most pixel codes between clear codes
    const Symbols symbols = Read([&](int, CodeKind kind, int position) {
      if (kind == CodeKind::kData) return;
      longest = std::max(longest, position);
      for (int size = 2; size < kSizes; ++size) {
        long long& b = bits[static_cast<std::size_t>(size)];
        if (kind == CodeKind::kClear) {
          b += SumWidths(position, size) + CodeWidth(size, position);
        } else {
          b += SumWidths(position, size) + CodeWidth(size, position - 1);
        }
      }
    });
    Use use{symbols, {}};
    for (int size = 2; size < kSizes; ++size) {
      // Renumbered upwards, the strings must still fit below the largest code.
      if (size > m && (1 << size) + 2 + longest > 4095) {
        use.bytes[static_cast<std::size_t>(size)] = kNever;
        continue;
      }
      const long long bytes = (bits[static_cast<std::size_t>(size)] + 7) / 8;
      use.bytes[static_cast<std::size_t>(size)] = 1 + bytes + (bytes + 254) / 255 + 1;
    }
    const auto [same, added] = found.try_emplace(symbols, uses.size());
    if (added) {
      uses.push_back(use);
    } else {
      for (int size = 2; size < kSizes; ++size) {
        long long& b = uses[same->second].bytes[static_cast<std::size_t>(size)];
        b = std::min(kNever, b + use.bytes[static_cast<std::size_t>(size)]);
      }
    }
    return same->second;
  }

  // Writes the frame, whose symbols Measure found, to `to` with colour c as index at[c].
  void Rewrite(Coder& to, const Symbols& symbols, const std::vector<int>& at) {
    const Placed p = Place(symbols, at);
    const int m = minCodeSize_, size = MinCodeSize(p.largest);
    const int clear = 1 << m, newClear = 1 << size;
    std::array<std::uint8_t, 256> index{};
    for (int c = 0; c < static_cast<int>(at.size()); ++c) index[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(at[static_cast<std::size_t>(c)]);
    const bool transparent = (control_[3] & 1) != 0;
    const int transparentCode = transparent ? control_[6] : -1;
    if (transparent) index[control_[6]] = static_cast<std::uint8_t>(p.transparent);
    // A frame without transparent pixels says so: its transparent index may be a colour now.
    control_[3] = static_cast<std::uint8_t>((control_[3] & ~1) | (symbols.transparent ? 1 : 0));
    control_[6] = static_cast<std::uint8_t>(symbols.transparent ? p.transparent : 0);
    lzw::Out(to, control_.data(), control_.size());
    lzw::Out(to, descriptor_.data(), descriptor_.size());
    lzw::BeginCodes(to, size);
    f_.Seek(data_);
    WalkCodes(f_, m, Pixels(), [&](int code, CodeKind kind, int position) {
      switch (kind) {
        case CodeKind::kClear: lzw::PutCode(to, newClear, CodeWidth(size, position)); break;
        case CodeKind::kEnd: lzw::PutCode(to, newClear + 1, CodeWidth(size, position - 1)); break;
        case CodeKind::kData:
          // A symbol Measure did not see: the file changed under us.
          if (code < clear && code != transparentCode &&
              (symbols.colours[static_cast<std::size_t>(code >> 6)] >> (code & 63) & 1) == 0)
            Corrupt(f_.coder());
          lzw::PutCode(to, code < clear ? index[static_cast<std::size_t>(code)] : code - clear + newClear,
                       CodeWidth(size, position));
          break;
      }
    });
    lzw::EndCodes(to);
  }

 private:
  long long Pixels() const {
    const int width = descriptor_[5] | descriptor_[6] << 8, height = descriptor_[7] | descriptor_[8] << 8;
    return static_cast<long long>(width) * height;
  }
  // Walks the codes from the start of the data, handing them on, and gathers the symbols.
  template <class See>
  Symbols Read(See&& see) {
    f_.Seek(data_);
    const int clear = 1 << minCodeSize_;
    std::array<std::uint64_t, 4> used{};
    WalkCodes(f_, minCodeSize_, Pixels(), [&](int code, CodeKind kind, int position) {
      // Every symbol a string holds was first written as a code of its own.
      if (kind == CodeKind::kData && code < clear) used[static_cast<std::size_t>(code >> 6)] |= std::uint64_t{1} << (code & 63);
      see(code, kind, position);
    });
    Symbols s;
    s.colours = used;
    if ((control_[3] & 1) != 0) {
      const int t = control_[6];
      const std::uint64_t bit = std::uint64_t{1} << (t & 63);
      s.transparent = (used[static_cast<std::size_t>(t >> 6)] & bit) != 0;
      s.colours[static_cast<std::size_t>(t >> 6)] &= ~bit;
    }
    return s;
  }

  FileReader f_;
  std::array<std::uint8_t, 8> control_{};
  std::array<std::uint8_t, 10> descriptor_{};
  int minCodeSize_ = 8;
  std::uint64_t data_ = 0;
};


}  // namespace

// A small picture comes from the allocator, which keeps its pieces at hand: mapped and
// unmapped for every short film, it costs more than the film.
constexpr std::size_t kMappedPicture = 1 << 16;

void Film::Picture::Allocate(std::size_t bytes) {
  Release();
  if (bytes < kMappedPicture) {
    data_ = new std::uint8_t[bytes];
  } else {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(p);
  }
  bytes_ = bytes;
}

void Film::Picture::Release() noexcept {
  if (data_ != nullptr) {
    if (bytes_ < kMappedPicture) {
      delete[] data_;
    } else {
      ::munmap(data_, bytes_);
    }
  }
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
  filled_.reset();
  data_ = {};
  tried_ = {};
  frames_ = 0;
}

void Film::Begin(const std::string& path, int width, int height, const ColorTable& colors) {
  Discard();
  if (width < 1 || height < 1 || width > kMaxWidth || height > kMaxHeight) {
    throw kernel::IoError(kernel::TrArgs("Leerer Bildausschnitt, nichts gespeichert: %1",
                                          {kernel::FileNameText(path)}));
  }
  try {
    lzw::OpenScratch(*coder_, path);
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
  width_ = width;
  height_ = height;
  frames_ = 0;
}

// Equal colours share an entry: a palette may show one colour under several indices.
int Film::AddCompact(int index) {
  const std::uint8_t* rgb = given_.data() + 3 * index;
  int c = 0;
  while (c < compactCount_ && !(compact_[3 * c] == rgb[0] && compact_[3 * c + 1] == rgb[1] && compact_[3 * c + 2] == rgb[2])) ++c;
  if (c == compactCount_) {
    std::memcpy(compact_.data() + 3 * c, rgb, 3);
    ++compactCount_;  // at most 256: given_ has no more colours
  }
  compactOf_[index] = static_cast<std::int16_t>(c);
  return c;
}

void Film::AddFrame(int x, int y, int width, int height, int delay, const RowSource& rows) {
  const kernel::Rect area{x, y, width, height};
  AddFrame(std::span<const kernel::Rect>(&area, 1), delay, rows);
}

void Film::AddFrame(std::span<const kernel::Rect> areas, int delay, const RowSource& rows) {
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

void Film::WriteFrame(std::span<const kernel::Rect> given, int delay, const RowSource& rows) {
  Coder& s = *coder_;
  const bool first = frames_ == 0;
  const auto rowOf = [this](Picture& p, int row) {
    return p.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
  };
  // The first frame goes straight into the picture; a later one is compared with it.
  // Outside the areas the two pictures agree.
  Picture& in = first ? shown_ : next_;
  areas_.clear();
  for (kernel::Rect a : given) {
    // Kept inside the picture: a decoder may refuse a frame that reaches beyond it.
    a.x = std::clamp(a.x, 0, width_ - 1);
    a.y = std::clamp(a.y, 0, height_ - 1);
    a.w = std::clamp(a.w, 1, width_ - a.x);
    a.h = std::clamp(a.h, 1, height_ - a.y);
    for (int r = 0; r < a.h; ++r) rows(a.x, a.y + r, a.w, rowOf(in, a.y + r) + a.x);
    areas_.push_back(a);
  }

  // The frame's rectangle: the first frame's is the areas' bounding box, a later one's that
  // of the pixels they change. `partial`: it holds unchanged pixels.
  int top = height_, bottom = 0, left = width_, right = 0;
  bool partial = false;
  int changedAreas = 0;
  for (const kernel::Rect& a : areas_) {
    int t = a.y, b = a.Bottom(), l = a.x, e = a.Right();
    if (!first) {
      while (t < b && SameBytes(rowOf(next_, t) + a.x, rowOf(shown_, t) + a.x, a.w)) ++t;
      if (t == b) continue;
      while (SameBytes(rowOf(next_, b - 1) + a.x, rowOf(shown_, b - 1) + a.x, a.w)) --b;
      l = a.Right();
      e = a.x;
      for (int r = t; r < b; ++r) {
        const std::uint8_t* p = rowOf(next_, r);
        const std::uint8_t* q = rowOf(shown_, r);
        if (SameBytes(p + a.x, q + a.x, a.w)) {
          partial = true;
          continue;
        }
        l = std::min(l, FirstDifference(p, q, a.x, l));
        e = std::max(e, LastDifference(p, q, std::max(e, l), a.Right()));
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
  for (const kernel::Rect& a : areas_) {
    const int from = std::max(a.x, left), to = std::min(a.Right(), right);
    for (int r = std::max(a.y, top); r < std::min(a.Bottom(), bottom); ++r) {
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
  const int clear = std::max(transparent, 0);
  const auto fill = [&](std::uint8_t* out, std::uint8_t* own, int r, int from, int to) {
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
  // How an unchanged pixel inside the rectangle is written: as transparent or in its colour
  // where that makes the longer string (the one named first where neither does), or always
  // as transparent, or always in its colour.
  enum class Way { kTransparentFirst, kColoursFirst, kTransparent, kColours };
  const int width = right - left;
  const auto compress = [&](Coder& c, Way way, const std::uint8_t* out, const std::uint8_t* own) {
    switch (way) {
      case Way::kTransparentFirst: lzw::CompressEither(c, out, own, width); break;
      case Way::kColoursFirst: lzw::CompressEither(c, own, out, width); break;
      case Way::kTransparent: lzw::Compress(c, out, width); break;
      case Way::kColours: lzw::Compress(c, own, width); break;
    }
  };
  // Only the pixels in the areas may be written in their colour.
  const auto encode = [&](Coder& c, Way way) {
    lzw::BeginImageData(c, codeSize);
    std::uint8_t* out = lzw::RowBuffer(c);
    std::uint8_t* own = either_.get();
    for (int r = top; r < bottom; ++r) {
      if (transparent < 0) {
        // Every pixel in its colour: the first frame, or all 256 colours in use.
        fill(out, own, r, left, right);
        lzw::Compress(c, out, width);
        continue;
      }
      std::memset(out, clear, static_cast<std::size_t>(width));
      std::memset(own, clear, static_cast<std::size_t>(width));
      for (const kernel::Rect& a : areas_) {
        if (r < a.y || r >= a.Bottom()) continue;
        const int from = std::max(a.x, left), to = std::min(a.Right(), right);
        if (from < to) fill(out, own, r, from, to);
      }
      compress(c, way, out, own);
    }
    lzw::EndImageData(c);
  };
  // Every pixel may be written in its colour, from rows filled once for all the ways.
  const auto encodeFilled = [&](Coder& c, Way way, const std::uint8_t* own) {
    lzw::BeginImageData(c, codeSize);
    for (int r = 0; r < bottom - top; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
      compress(c, way, filled_.get() + at, own + at);
    }
    lzw::EndImageData(c);
  };

  // A frame is coded in memory first. A small one is coded each way and the shortest kept:
  // where an object moved over a plain ground, its colour joins the ground's unchanged
  // pixels into one long string. One whose table filled is coded again keeping the full
  // table, which wins where the rows repeat what it holds (a shaded ground).
  if (!trial_) trial_ = MakeCoder();
  const long long area = static_cast<long long>(width) * (bottom - top);
  std::vector<std::uint8_t>& data = data_;
  std::vector<std::uint8_t>& tried = tried_;
  data.clear();
  // `own`: the filled rows' other index for each pixel; none codes the areas only.
  const auto code = [&](const std::uint8_t* own, Way way, bool keepFullTable) {
    lzw::KeepFullTable(*trial_, keepFullTable);
    if (own != nullptr) {
      encodeFilled(*trial_, way, own);
    } else {
      encode(*trial_, way);
    }
    lzw::TakeOutput(*trial_, tried);
    const bool filled = lzw::TableFilled(*trial_);
    if (data.empty() || tried.size() < data.size()) data.swap(tried);
    return filled;
  };
  if (transparent >= 0 && area <= kTrialArea) {
    int all = largest;
    for (int r = top; r < bottom; ++r) {
      const std::uint8_t* p = rowOf(in, r);
      for (int i = left; i < right; ++i) all = std::max(all, CompactIndex(p[i]));
    }
    // Written in their colours, the unchanged pixels may need more of the table.
    const int transparentOnly = codeSize;
    const int withColours = std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(all))));
    // The rows are the same for every way; only which colours the codes can name depends on
    // the code size.
    if (!filled_) filled_.reset(new std::uint8_t[3 * kTrialArea]);
    std::uint8_t* const ownOf[2] = {filled_.get() + kTrialArea, filled_.get() + 2 * kTrialArea};
    for (int k = 0; k < (withColours == transparentOnly ? 1 : 2); ++k) {
      codeSize = k == 0 ? transparentOnly : withColours;
      for (int r = top; r < bottom; ++r) {
        const std::size_t at = static_cast<std::size_t>(r - top) * static_cast<std::size_t>(width);
        fill(filled_.get() + at, ownOf[k] + at, r, left, right);
      }
    }
    const auto sizeOf = [&](Way way) {
      return way == Way::kTransparentFirst || way == Way::kTransparent ? transparentOnly : withColours;
    };
    const auto ownFor = [&](Way way) { return ownOf[sizeOf(way) == transparentOnly ? 0 : 1]; };
    Way best = Way::kTransparentFirst;
    bool filled = false;
    for (const Way way : {Way::kTransparentFirst, Way::kColoursFirst, Way::kTransparent, Way::kColours}) {
      codeSize = sizeOf(way);
      const std::size_t before = data.size();
      const bool f = code(ownFor(way), way, false);
      if (data.size() != before || way == Way::kTransparentFirst) {
        best = way;
        filled = f;
      }
    }
    if (filled) {
      codeSize = sizeOf(best);
      code(ownFor(best), best, true);
    }
  } else if (code(nullptr, Way::kTransparentFirst, false)) {
    code(nullptr, Way::kTransparentFirst, true);
  }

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

  lzw::Out(s, data.data(), data.size());

  // The two pictures agree again.
  Picture& to = first ? next_ : shown_;
  for (const kernel::Rect& a : areas_) {
    for (int r = a.y; r < a.Bottom(); ++r) {
      std::memcpy(rowOf(to, r) + a.x, rowOf(in, r) + a.x, static_cast<std::size_t>(a.w));
    }
  }
}

void Film::Finish() {
  Coder& frames = *coder_;
  if (!lzw::IsOpen(frames)) return;
  try {
    const CoderPtr whole = MakeCoder();
    lzw::OpenTemp(*whole, lzw::Path(frames));
    // What the frames use, then the order of the table that makes them smallest.
    std::vector<Use> uses;
    std::vector<std::uint32_t> useOf;  // each frame's, so the second pass need not find it again
    {
      std::map<Symbols, std::size_t> found;
      FrameReader f(frames);
      while (f.Next()) useOf.push_back(static_cast<std::uint32_t>(f.Measure(uses, found)));
    }
    const std::vector<int> at = TableOrder(uses, compactCount_);
    const FilmCost best = Cost(uses, at);
    ColorTable table{};
    for (int c = 0; c < compactCount_; ++c) std::memcpy(table.data() + 3 * at[c], compact_.data() + 3 * c, 3);
    lzw::OutScreenHeader(*whole, "GIF89a", width_, height_, table, best.tableBits);
    lzw::Out(*whole, kLoop, sizeof kLoop);
    FrameReader f(frames);
    std::size_t i = 0;
    for (; f.Next(); ++i) {
      if (i == useOf.size()) Corrupt(frames);
      f.Rewrite(*whole, uses[useOf[i]].symbols, at);
    }
    if (i != useOf.size()) Corrupt(frames);
    lzw::OutByte(*whole, 0x3B);
    lzw::Commit(*whole);
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
}

}  // namespace gif
