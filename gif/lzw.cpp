// The LZW coder and the output file that the still and the animated writer share.
#include "gif/lzw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "base/ioerror.h"
#include "base/outputfile.h"

namespace gif {

namespace {

// A still's pixels are bytes: 8 bits a pixel, codes start at 9 bits.
constexpr int kByteCodeSize = 8;
constexpr int kLargestWidth = 12;
constexpr int kLargestCode = 4095;
constexpr int kSubBlockSize = 255;
// At most 3838 strings are stored between resets: the table stays under a quarter full,
// and most lookups need one probe.
constexpr int kStringSlots = 16384;
constexpr int kStringSlotBits = 14;
static_assert(kStringSlots == 1 << kStringSlotBits);
// The codes of one byte repeated are kept in chunks of this many, taken from a shared pool
// as the repeats grow: at most one chunk per byte is part full, so the pool holds all 3838
// codes in 40 KiB where a row of 4096 for each byte would take 2 MiB.
constexpr int kRunChunkBits = 6;
constexpr int kRunChunk = 1 << kRunChunkBits;
constexpr int kRunChunksPerByte = (kLargestCode + 1) / kRunChunk;
constexpr int kRunChunks = 256 + kRunChunksPerByte;
constexpr std::size_t kOutBufferSize = 1 << 16;
// Image data gathers here before it is cut into sub-blocks; a code adds at most 2 bytes,
// and the bit packer stores 8 at a time.
constexpr int kDataFlushAt = kSubBlockSize * 64;
constexpr int kDataSize = kDataFlushAt + kSubBlockSize + 16;


struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

struct Coder {
  // String table: the code of the string prefix + byte, hashed by the key prefix << 8 | byte
  // and probed linearly; an entry holds the key above the code, 0 when free (stored codes
  // are above the end code). Its 64 KiB stay in the cache, where a table indexed by prefix and byte
  // would spread over megabytes. `stored` remembers the entries made since the last reset,
  // so that emptying the table clears only those. Strings that repeat one byte are kept in
  // the runs instead. From calloc: memory fresh from the system is not cleared again, so a
  // small save touches only the pages it uses.
  std::unique_ptr<std::uint32_t[], FreeDeleter> strings;
  std::uint16_t stored[kLargestCode + 1];
  int storedCount = 0;

  // The code of b repeated k times is known for k = 1 .. runCount[b] (for k = 1 it is b),
  // the longer ones are not stored yet; see RunCode. A flat stretch of pixels then costs a
  // code, not a lookup per pixel. Only what runCount covers is ever read, so a reset touches
  // no more than runCount.
  std::int16_t runPool[kRunChunks][kRunChunk];
  std::uint16_t runChunk[256][kRunChunksPerByte];  // chunk of runPool per 64 repeat lengths
  std::uint16_t runCount[256];
  int runChunksTaken = 0;

  // The image's minimum code size: pixels are below 1 << minCodeSize, which is the clear
  // code; the end code follows it, then the first string stored.
  int minCodeSize = kByteCodeSize;
  int codeWidth = kByteCodeSize + 1;
  int codeSizeCounter = kByteCodeSize + 1;
  int nextCode = (1 << kByteCodeSize) + 2;
  int limit = 1 << (kByteCodeSize + 1);

  // When the table is full: start afresh with a clear code, or keep the full table and store
  // no more strings (for pictures whose rows repeat what the table holds).
  bool keepFullTable = false;
  bool full = false;    // the table is full and kept
  bool filled = false;  // the table filled in this image

  int prefix = 0;  // code of the longest string matched so far
  bool firstTaken = false;
  // When the string in progress repeats one byte: how often (else 0) and which byte.
  int repeatCount = 0;
  int repeatByte = 0;

  // Bit packer: the pending bits, lowest first, fewer than 8 between codes.
  std::uint64_t bits = 0;
  int bitCount = 0;

  // Data bytes not yet cut into sub-blocks.
  std::uint8_t data[kDataSize];
  int dataCount = 0;

  // A row of pixels as the writers take it, allocated apart: with it the coder would be over
  // 128 KiB, which allocators map afresh for every save.
  std::unique_ptr<std::uint8_t[]> row;

  // The file being written, gathered here and handed to write(2) in large pieces.
  int fd = -1;
  std::string path;      // the finished file's name, for messages
  std::string target;    // the file the rename replaces: path with its links followed
  std::string tempName;  // the temporary file's name while it exists
  bool direct = false;   // fd is a device or a pipe, written as it is
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t outCount = 0;
  std::vector<std::uint8_t> spilled;  // without a file: what no longer fits `out`

  CodeObserver observer;
};

// A coder is made for each save and each film, in pieces of at most 64 KiB: allocators
// hand out such pieces from memory they keep, where a larger block may be mapped afresh for
// every save (the sanitizers' allocator does so), costing a page fault per page touched.
void DeleteCoder(Coder* s) {
  if (s == nullptr) return;
  lzw::Discard(*s);
  delete s;
}

CoderPtr MakeCoder(CodeObserver observer) {
  CoderPtr coder(new Coder);
  coder->strings.reset(static_cast<std::uint32_t*>(std::calloc(kStringSlots, sizeof(std::uint32_t))));
  if (!coder->strings) throw std::bad_alloc();
  coder->out.reset(new std::uint8_t[kOutBufferSize]);
  coder->row.reset(new std::uint8_t[kMaxWidth]);
  coder->observer = std::move(observer);
  return coder;
}

namespace {

[[noreturn]] void Fail(const Coder& s, int err) {
  throw kernel::IoError(kernel::IoErrorMessage(err, s.path));
}

void WriteAll(Coder& s, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(s.fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(s, errno);
    }
    if (r == 0) Fail(s, EIO);
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

// Moves the whole sub-blocks gathered in `data` to the output.
void CutSubBlocks(Coder& s) {
  int pos = 0;
  for (; s.dataCount - pos >= kSubBlockSize; pos += kSubBlockSize) {
    if (s.outCount + 1 + kSubBlockSize > kOutBufferSize) lzw::FlushOut(s);
    s.out[s.outCount++] = kSubBlockSize;
    std::memcpy(s.out.get() + s.outCount, s.data + pos, kSubBlockSize);
    s.outCount += kSubBlockSize;
  }
  s.dataCount -= pos;
  if (pos > 0 && s.dataCount > 0) std::memmove(s.data, s.data + pos, static_cast<std::size_t>(s.dataCount));
}

inline void StoreLittleEndian64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// Adds a code to the bit packer. The whole accumulator is stored and the count moves on by
// the bytes completed, so no branch decides when a byte is full.
inline void PackCode(Coder& s, std::uint64_t& bits, int& bitCount, int code, int width) {
  if (s.observer) s.observer(code, width);
  bits |= static_cast<std::uint64_t>(code & ((1 << width) - 1)) << bitCount;
  bitCount += width;
  StoreLittleEndian64(s.data + s.dataCount, bits);
  const int bytes = bitCount >> 3;
  s.dataCount += bytes;
  bits >>= 8 * bytes;
  bitCount &= 7;
  if (s.dataCount >= kDataFlushAt) CutSubBlocks(s);
}

// The code of b repeated k times, k = 2 .. runCount[b] (+ 1 for the one being stored).
inline std::int16_t& RunCode(Coder& s, int b, int k) {
  const int n = k - 2;
  return s.runPool[s.runChunk[b][n >> kRunChunkBits]][n & (kRunChunk - 1)];
}

void ResetTables(Coder& s) {
  for (int i = 0; i < s.storedCount; ++i) s.strings[s.stored[i]] = 0;
  s.storedCount = 0;
  for (int b = 0; b < 256; ++b) s.runCount[b] = 1;
  s.runChunksTaken = 0;
  s.codeWidth = s.minCodeSize + 1;
  s.codeSizeCounter = s.minCodeSize + 1;
  s.nextCode = (1 << s.minCodeSize) + 2;
  s.limit = 1 << (s.minCodeSize + 1);
}

// The length of the stretch of `b` that starts at bytes[i], up to bytes[count - 1].
inline int RepeatLength(const std::uint8_t* bytes, int i, int count, int b) {
  const std::uint64_t pattern = 0x0101010101010101ull * static_cast<std::uint64_t>(b);
  int j = i;
  for (; j + 8 <= count; j += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + j, 8);
    const std::uint64_t diff = w ^ pattern;
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return j - i + (std::countr_zero(diff) >> 3);
      } else {
        return j - i + (std::countl_zero(diff) >> 3);
      }
    }
  }
  while (j < count && bytes[j] == b) ++j;
  return j - i;
}

// With kEither, pixel i may also be written as either[i]: that byte is taken where the string
// in progress goes on with it and not with bytes[i].
template <bool kEither>
void CompressTo(Coder& s, const std::uint8_t* bytes, const std::uint8_t* either, int count) {
  int i = 0;
  if (count <= 0) return;
  if (!s.firstTaken) {
    s.prefix = bytes[0];
    s.repeatCount = 1;
    s.repeatByte = bytes[0];
    s.firstTaken = true;
    i = 1;
  }
  // Hot loop: the counters and the bit packer live in registers, since the byte stores
  // of the data buffer could otherwise alias every field of the state.
  int prefix = s.prefix;
  int nextCode = s.nextCode;
  int limit = s.limit;
  int width = s.codeWidth;
  int repeat = s.repeatCount;
  int repeatByte = s.repeatByte;
  std::uint64_t bits = s.bits;
  int bitCount = s.bitCount;
  std::uint8_t* const data = s.data;
  int dataCount = s.dataCount;
  std::uint32_t* const strings = s.strings.get();
  std::uint16_t* const stored = s.stored;
  int storedCount = s.storedCount;
  bool full = s.full;
  const CodeObserver* const observer = s.observer ? &s.observer : nullptr;
  // The helpers are inlined even in builds optimised little, as for fuzzing: called, they
  // would keep the counters above in memory.
  // The bit packer stores the whole accumulator and moves on by the bytes completed, so no
  // branch decides when a byte is full.
  auto pack = [&](int code) __attribute__((always_inline)) {
    if (observer) (*observer)(code, width);
    bits |= static_cast<std::uint64_t>(code & ((1 << width) - 1)) << bitCount;
    bitCount += width;
    StoreLittleEndian64(data + dataCount, bits);
    const int n = bitCount >> 3;
    dataCount += n;
    bits >>= 8 * n;
    bitCount &= 7;
    if (dataCount >= kDataFlushAt) {
      s.dataCount = dataCount;
      // The write may fail: the next save's reset must still clear every string stored.
      s.storedCount = storedCount;
      CutSubBlocks(s);
      dataCount = s.dataCount;
    }
  };
  // A new string was stored under nextCode: count on, widen the codes or start afresh.
  auto advance = [&]() __attribute__((always_inline)) {
    if (++nextCode > limit) {
      if (++s.codeSizeCounter > kLargestWidth) {
        s.filled = true;
        if (s.keepFullTable) {
          full = true;
          s.codeSizeCounter = kLargestWidth;
          return;
        }
        pack(1 << s.minCodeSize);  // the clear code, still at 12 bits
        s.storedCount = storedCount;
        ResetTables(s);
        storedCount = 0;
        nextCode = s.nextCode;
        limit = s.limit;
        width = s.codeWidth;
      } else {
        width = s.codeSizeCounter;
        limit *= 2;
        if (width == kLargestWidth) limit = kLargestCode;
      }
    }
  };
  while (i < count) {
    const int b = bytes[i];
    if (repeat > 0 && b == repeatByte) {
      // The string in progress repeats b and goes on with more of it: follow the stored
      // repeats of b as far as the stretch reaches, and store the next longer one.
      int left = RepeatLength(bytes, i, count, b);
      for (;;) {
        const int known = s.runCount[b];
        if (repeat + left <= known) {
          repeat += left;
          prefix = RunCode(s, b, repeat);
          i += left;
          break;
        }
        i += known - repeat;
        left -= known - repeat;
        prefix = known == 1 ? b : RunCode(s, b, known);
        if (!full) {
          if (((known - 1) & (kRunChunk - 1)) == 0) {
            s.runChunk[b][(known - 1) >> kRunChunkBits] = static_cast<std::uint16_t>(s.runChunksTaken++);
          }
          RunCode(s, b, known + 1) = static_cast<std::int16_t>(nextCode);
          s.runCount[b] = static_cast<std::uint16_t>(known + 1);
        }
        pack(prefix);
        prefix = b;
        repeat = 1;
        ++i;
        --left;
        if (!full) advance();
        if (left == 0) break;
      }
      continue;
    }
    ++i;
    const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(b);
    std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kStringSlotBits);
    std::uint32_t entry;
    while ((entry = strings[slot]) != 0 && entry >> 12 != key) slot = (slot + 1) & (kStringSlots - 1);
    if (entry != 0) {
      prefix = static_cast<int>(entry & 0xFFF);
      repeat = 0;
      continue;
    }
    if constexpr (kEither) {
      // The pixel may go on with the string in its other byte: a repeat already stored,
      // or a string in the table.
      const int e = either[i - 1];
      if (e != b) {
        if (repeat > 0 && e == repeatByte) {
          if (repeat < s.runCount[e]) {
            prefix = RunCode(s, e, ++repeat);
            continue;
          }
        } else {
          const std::uint32_t other = static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(e);
          std::uint32_t at = (other * 0x9E3779B1u) >> (32 - kStringSlotBits);
          std::uint32_t found;
          while ((found = strings[at]) != 0 && found >> 12 != other) at = (at + 1) & (kStringSlots - 1);
          if (found != 0) {
            prefix = static_cast<int>(found & 0xFFF);
            repeat = 0;
            continue;
          }
        }
      }
    }
    if (!full) {
      strings[slot] = key << 12 | static_cast<std::uint32_t>(nextCode);
      stored[storedCount++] = static_cast<std::uint16_t>(slot);
    }
    pack(prefix);
    prefix = b;
    repeat = 1;
    repeatByte = b;
    if (!full) advance();
  }
  s.prefix = prefix;
  s.nextCode = nextCode;
  s.limit = limit;
  s.codeWidth = width;
  s.repeatCount = repeat;
  s.repeatByte = repeatByte;
  s.bits = bits;
  s.bitCount = bitCount;
  s.dataCount = dataCount;
  s.storedCount = storedCount;
  s.full = full;
}

void PutCodeTo(Coder& s, int code) { PackCode(s, s.bits, s.bitCount, code, s.codeWidth); }

void PutDataByteTo(Coder& s, std::uint8_t byte) {
  s.data[s.dataCount++] = byte;
  if (s.dataCount >= kDataFlushAt) CutSubBlocks(s);
}

void FlushCodesOf(Coder& s) {
  for (; s.bitCount > 0; s.bitCount -= 8) {  // the last byte's high bits stay zero
    PutDataByteTo(s, static_cast<std::uint8_t>(s.bits & 0xFF));
    s.bits >>= 8;
  }
  s.bits = 0;
  s.bitCount = 0;
  CutSubBlocks(s);
  if (s.dataCount > 0) {
    lzw::OutByte(s, static_cast<std::uint8_t>(s.dataCount));
    lzw::Out(s, s.data, static_cast<std::size_t>(s.dataCount));
    s.dataCount = 0;
  }
}

}  // namespace

// ---- the shared coder ----

namespace lzw {

void FlushOut(Coder& s) {
  if (s.fd < 0) {
    s.spilled.insert(s.spilled.end(), s.out.get(), s.out.get() + s.outCount);
  } else {
    WriteAll(s, s.out.get(), s.outCount);
  }
  s.outCount = 0;
}

void TakeOutput(Coder& s, std::vector<std::uint8_t>& to) {
  to.swap(s.spilled);
  s.spilled.clear();
  to.insert(to.end(), s.out.get(), s.out.get() + s.outCount);
  s.outCount = 0;
}

void KeepFullTable(Coder& s, bool keep) { s.keepFullTable = keep; }

bool TableFilled(const Coder& s) { return s.filled; }

void Out(Coder& s, const std::uint8_t* p, std::size_t n) {
  if (s.outCount + n > kOutBufferSize) FlushOut(s);
  if (n > kOutBufferSize) {
    WriteAll(s, p, n);
    return;
  }
  std::memcpy(s.out.get() + s.outCount, p, n);
  s.outCount += n;
}

void OutByte(Coder& s, std::uint8_t b) {
  if (s.outCount == kOutBufferSize) FlushOut(s);
  s.out[s.outCount++] = b;
}

void OutWord(Coder& s, int v) {
  OutByte(s, static_cast<std::uint8_t>(v & 0xFF));
  OutByte(s, static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void OutScreenHeader(Coder& s, const char (&signature)[7], int width, int height, const ColorTable& colors) {
  OutScreenHeader(s, signature, width, height, colors, 8);
}

void OutScreenHeader(Coder& s, const char (&signature)[7], int width, int height, const ColorTable& colors,
                     int tableBits) {
  tableBits = std::clamp(tableBits, 1, 8);
  Out(s, reinterpret_cast<const std::uint8_t*>(signature), 6);
  OutWord(s, width);
  OutWord(s, height);
  // A global table, 8 bits per primary, 1 << tableBits entries.
  OutByte(s, static_cast<std::uint8_t>(0xF0 | (tableBits - 1)));
  OutByte(s, 0);  // background colour index
  OutByte(s, 0);  // pixel aspect ratio
  Out(s, colors.data(), static_cast<std::size_t>(3) << tableBits);
}

std::size_t ReadFile(Coder& from, std::uint64_t at, std::uint8_t* p, std::size_t n) {
  FlushOut(from);
  for (;;) {
    const ssize_t r = ::pread(from.fd, p, n, static_cast<off_t>(at));
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) Fail(from, errno);
  }
}

bool IsOpen(const Coder& s) { return s.fd >= 0; }

const std::string& Path(const Coder& s) { return s.path; }

namespace {

// Where `path` goes, or the failure, named by path.
kernel::OutputTarget Target(Coder& s, const std::string& path) {
  Discard(s);
  s.path = path;
  s.outCount = 0;
  if (path.empty()) Fail(s, ENOENT);
  const kernel::OutputTarget t = kernel::ResolveOutput(path);
  if (t.error != 0) Fail(s, t.error);
  return t;
}

// A temporary file named `base` and a suffix.
void CreateTemp(Coder& s, const std::string& base) {
  static constexpr char kSuffix[] = ".XXXXXX";
  if (base.size() + sizeof kSuffix > PATH_MAX + 8) Fail(s, ENAMETOOLONG);
  std::string name = base + kSuffix;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) Fail(s, errno);
  s.fd = fd;
  s.tempName = name;
  // mkstemp creates 0600; the file gets the permissions of any newly created file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) Fail(s, errno);
}

// The rename at the end would replace a write-protected file; writing to it in place would not.
void CheckReplaceable(Coder& s, const std::string& target) {
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) Fail(s, EACCES);
}

}  // namespace

void OpenTemp(Coder& s, const std::string& path) {
  const kernel::OutputTarget t = Target(s, path);
  if (t.direct) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail(s, errno);
    s.fd = fd;
    s.direct = true;
    return;
  }
  CheckReplaceable(s, t.path);
  CreateTemp(s, t.path);
  s.target = t.path;
}

void OpenScratch(Coder& s, const std::string& path) {
  const kernel::OutputTarget t = Target(s, path);
  if (t.direct) {
    // Nothing may be made beside a device: the frames wait in the temporary folder.
    if (::access(path.c_str(), W_OK) != 0) Fail(s, errno);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    CreateTemp(s, ((ec ? std::filesystem::path("/tmp") : folder) / "IoFilm").string());
    return;
  }
  CheckReplaceable(s, t.path);
  CreateTemp(s, t.path);
}

void Commit(Coder& s) {
  FlushOut(s);
  const int fd = s.fd;
  if (s.direct) {
    s.fd = -1;
    s.direct = false;
    if (::close(fd) != 0) Fail(s, errno);
    return;
  }
  // Only a complete file on disk may replace the old one.
  if (::fsync(fd) != 0) Fail(s, errno);
  s.fd = -1;
  if (::close(fd) != 0) Fail(s, errno);
  if (::rename(s.tempName.c_str(), s.target.c_str()) != 0) Fail(s, errno);
  s.tempName.clear();
}

void Discard(Coder& s) noexcept {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.direct = false;
  if (!s.tempName.empty()) ::unlink(s.tempName.c_str());
  s.tempName.clear();
  s.outCount = 0;
  s.spilled.clear();
}

void BeginImageData(Coder& s, int minCodeSize) {
  s.bits = 0;
  s.bitCount = 0;
  s.dataCount = 0;
  s.firstTaken = false;
  s.repeatCount = 0;
  s.full = false;
  s.filled = false;
  s.minCodeSize = std::clamp(minCodeSize, 2, kByteCodeSize);
  ResetTables(s);
  OutByte(s, static_cast<std::uint8_t>(s.minCodeSize));
  PutCodeTo(s, 1 << s.minCodeSize);  // clear
}

void Compress(Coder& s, const std::uint8_t* bytes, int count) { CompressTo<false>(s, bytes, nullptr, count); }

void CompressEither(Coder& s, const std::uint8_t* bytes, const std::uint8_t* either, int count) {
  CompressTo<true>(s, bytes, either, count);
}

void EndImageData(Coder& s) {
  // An image without pixels has no string in progress.
  if (s.firstTaken) PutCodeTo(s, s.prefix);
  PutCodeTo(s, (1 << s.minCodeSize) + 1);  // end
  FlushCodesOf(s);
  OutByte(s, 0x00);
}

void BeginCodes(Coder& s, int minCodeSize) {
  s.bits = 0;
  s.bitCount = 0;
  s.dataCount = 0;
  OutByte(s, static_cast<std::uint8_t>(minCodeSize));
}

void PutCode(Coder& s, int code, int width) { PackCode(s, s.bits, s.bitCount, code, width); }

void EndCodes(Coder& s) {
  FlushCodesOf(s);
  OutByte(s, 0x00);
}

std::uint8_t* RowBuffer(Coder& s) { return s.row.get(); }

}  // namespace lzw

}  // namespace gif
