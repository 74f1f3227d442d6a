#include "gif/gif.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/ioerror.h"

namespace gif {

std::uint8_t GifColorTable[768];
bool GifColorTableSet = false;
PixelSourceFn PixelSource = nullptr;

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kStartWidth = 9;
constexpr int kLargestWidth = 12;
constexpr int kLargestCode = 4095;
constexpr int kTableSlots = 5101;  // prime, so the second probe visits every slot
constexpr int kHashShift = 4;
constexpr int kEmpty = -1;
constexpr std::uint32_t kEmptyKey = 0xFFFFFFFFu;  // no prefix << 8 | byte comes near it
constexpr int kSubBlockSize = 255;
constexpr std::size_t kOutBufferSize = 1 << 16;

// The kernel's sixteen base colours, 6 bits per primary; the default colour table.
constexpr std::uint8_t BaseColorTable[16][3] = {
    {0, 0, 0},   {0, 0, 40},   {0, 40, 0},   {0, 40, 40},  {40, 7, 7},   {40, 0, 40},
    {40, 30, 0}, {49, 49, 49}, {26, 26, 26}, {0, 0, 63},   {9, 63, 9},   {0, 63, 63},
    {63, 10, 10}, {44, 0, 63}, {63, 63, 18}, {63, 63, 63}};

}  // namespace

struct GifState {
  // String table: per slot the key of the stored string, prefix code << 8 | last byte
  // (kEmptyKey: free slot), and its code. A probe reads only the keys.
  std::uint32_t key[kTableSlots + 1];
  std::int16_t code[kTableSlots + 1];

  int codeWidth = kStartWidth;
  int codeSizeCounter = kStartWidth;
  int nextCode = kFirstFreeCode;
  int limit = 512;

  int prefix = 0;  // code of the longest string matched so far
  bool firstTaken = false;

  // Bit packer: pending bits, lowest first; fewer than 32 between codes. Handing bytes
  // on four at a time gives the same stream as one at a time.
  std::uint64_t bits = 0;
  int bitCount = 0;

  std::uint8_t block[kSubBlockSize];
  int blockCount = 0;

  std::uint8_t row[kMaxWidth];

  // Output of the save in progress, gathered here and handed to write(2) in large pieces.
  int fd = -1;
  const std::string* path = nullptr;
  std::uint8_t out[kOutBufferSize];
  std::size_t outCount = 0;

  CodeObserverFn observer = nullptr;
};

namespace {

GifState state;

[[noreturn]] void Fail(int err) {
  static const std::string unnamed;
  throw kernel::IoError(kernel::IoErrorMessage(err, state.path ? *state.path : unnamed));
}

void WriteAll(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(state.fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (r == 0) Fail(EIO);
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

void FlushOut() {
  WriteAll(state.out, state.outCount);
  state.outCount = 0;
}

void Out(const std::uint8_t* p, std::size_t n) {
  if (state.outCount + n > kOutBufferSize) FlushOut();
  std::memcpy(state.out + state.outCount, p, n);
  state.outCount += n;
}

void OutByte(std::uint8_t b) {
  if (state.outCount == kOutBufferSize) FlushOut();
  state.out[state.outCount++] = b;
}

void OutWord(int v) {
  OutByte(static_cast<std::uint8_t>(v & 0xFF));
  OutByte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void PutDataByteTo(GifState& s, std::uint8_t byte) {
  s.block[s.blockCount++] = byte;
  if (s.blockCount == kSubBlockSize) {
    if (s.outCount + 1 + kSubBlockSize > kOutBufferSize) FlushOut();
    s.out[s.outCount++] = kSubBlockSize;
    std::memcpy(s.out + s.outCount, s.block, kSubBlockSize);
    s.outCount += kSubBlockSize;
    s.blockCount = 0;
  }
}

inline void PutFourDataBytes(GifState& s, std::uint32_t v) {
  if (s.blockCount <= kSubBlockSize - 4) {
    std::uint8_t* p = s.block + s.blockCount;
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
    s.blockCount += 4;
    if (s.blockCount == kSubBlockSize) {
      s.blockCount = kSubBlockSize - 1;
      PutDataByteTo(s, p[3]);
    }
  } else {
    for (int i = 0; i < 4; ++i) PutDataByteTo(s, static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

inline void PutCodeTo(GifState& s, int code) {
  if (s.observer) s.observer(code, s.codeWidth);
  s.bits |= static_cast<std::uint64_t>(code & ((1 << s.codeWidth) - 1)) << s.bitCount;
  s.bitCount += s.codeWidth;
  if (s.bitCount >= 32) {
    PutFourDataBytes(s, static_cast<std::uint32_t>(s.bits));
    s.bits >>= 32;
    s.bitCount -= 32;
  }
}

// The temporary file of a save: closed and removed unless the save completed.
struct TempFile {
  char name[PATH_MAX + 8] = {};
  int fd = -1;
  bool kept = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!kept && name[0] != '\0') ::unlink(name);
    state.fd = -1;
    state.path = nullptr;
  }
};

void WriteImage(int width, int height, const std::string& path, int originX, int originY) {
  if (width > kMaxWidth) width = kMaxWidth;
  if (height > kMaxHeight) height = kMaxHeight;
  if (width < 1 || height < 1) {
    // A GIF of width or height 0 is malformed: refuse before anything is created.
    throw kernel::IoError("Leerer Bildausschnitt, nichts gespeichert: " +
                          kernel::FileNameText(path));
  }
  if (PixelSource == nullptr)
    throw kernel::IoError("Keine Bildquelle gesetzt: " + kernel::FileNameText(path));

  GifState& s = state;
  TempFile tmp;
  s.path = &path;
  s.outCount = 0;
  static constexpr char kSuffix[] = ".XXXXXX";
  if (path.empty()) Fail(ENOENT);
  if (path.size() + sizeof kSuffix > sizeof tmp.name) Fail(ENAMETOOLONG);
  // The rename below would replace a write-protected file; writing to it in place would not.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) Fail(EACCES);
  std::memcpy(tmp.name, path.data(), path.size());
  std::memcpy(tmp.name + path.size(), kSuffix, sizeof kSuffix);
  tmp.fd = ::mkstemp(tmp.name);
  if (tmp.fd < 0) {
    tmp.name[0] = '\0';  // nothing to remove
    Fail(errno);
  }
  s.fd = tmp.fd;
  // mkstemp creates 0600; a snapshot gets the permissions of any newly created file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(tmp.fd, 0666 & ~mask) != 0) Fail(errno);

  s.bits = 0;
  s.bitCount = 0;
  s.blockCount = 0;
  s.firstTaken = false;
  ResetStringTable();

  static constexpr std::uint8_t kSignature[6] = {'G', 'I', 'F', '8', '7', 'a'};
  Out(kSignature, sizeof kSignature);
  OutWord(width);
  OutWord(height);
  OutByte(0xF7);  // global table, 8 bits per primary, 256 entries
  OutByte(0);     // background colour index
  OutByte(0);     // pixel aspect ratio

  if (!GifColorTableSet) {
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        GifColorTable[i * 3 + c] = static_cast<std::uint8_t>(4 * BaseColorTable[i % 16][c]);
      }
    }
    GifColorTableSet = true;
  }
  Out(GifColorTable, sizeof GifColorTable);

  OutByte(0x2C);
  OutWord(0);
  OutWord(0);
  OutWord(width);
  OutWord(height);
  OutByte(0);  // no local table, not interlaced

  OutByte(8);  // LZW minimum code size
  PutCodeTo(s, kClearCode);
  const PixelSourceFn source = PixelSource;
  for (int r = 0; r < height; ++r) {
    const int y = originY + r;
    for (int x = 0; x < width; ++x) s.row[x] = source(originX + x, y);
    CompressPixels(s.row, width);
  }
  PutCodeTo(s, s.prefix);
  PutCodeTo(s, kEndCode);
  FlushCodes();
  OutByte(0x00);
  OutByte(0x3B);
  FlushOut();

  // Only a complete file on disk may replace the old one.
  if (::fsync(tmp.fd) != 0) Fail(errno);
  const int fd = tmp.fd;
  tmp.fd = -1;
  s.fd = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(tmp.name, path.c_str()) != 0) Fail(errno);
  tmp.kept = true;
}

}  // namespace

void ResetStringTable() {
  GifState& s = state;
  for (auto& k : s.key) k = kEmptyKey;
  for (auto& c : s.code) c = kEmpty;
  s.codeWidth = kStartWidth;
  s.codeSizeCounter = kStartWidth;
  s.nextCode = kFirstFreeCode;
  s.limit = 512;
}

void CompressPixels(const std::uint8_t* bytes, int count) {
  GifState& s = state;
  int i = 0;
  if (count <= 0) return;
  if (!s.firstTaken) {
    s.prefix = bytes[0];
    s.firstTaken = true;
    i = 1;
  }
  // Hot loop: the counters and the bit packer live in registers, since the byte stores
  // of the sub-block buffer could otherwise alias every field of the state.
  int prefix = s.prefix;
  int nextCode = s.nextCode;
  int limit = s.limit;
  int width = s.codeWidth;
  std::uint64_t bits = s.bits;
  int bitCount = s.bitCount;
  const CodeObserverFn observer = s.observer;
  std::uint32_t* const keys = s.key;
  std::int16_t* const codes = s.code;
  auto put = [&](int code) {
    if (observer) observer(code, width);
    bits |= static_cast<std::uint64_t>(code & ((1 << width) - 1)) << bitCount;
    bitCount += width;
    if (bitCount >= 32) {
      PutFourDataBytes(s, static_cast<std::uint32_t>(bits));
      bits >>= 32;
      bitCount -= 32;
    }
  };
  for (; i < count; ++i) {
    const int b = bytes[i];
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(b);
    int h = (b << kHashShift) ^ prefix;
    const int step = h == 0 ? 1 : kTableSlots - h;
    std::uint32_t k = keys[h];
    if (k == key) {  // most lookups in flat areas end here
      prefix = codes[h];
      continue;
    }
    while (k != key && k != kEmptyKey) {
      h -= step;
      h += (h >> 31) & kTableSlots;  // wraps below 0 without a branch
      k = keys[h];
    }
    if (k == key) {
      prefix = codes[h];
      continue;
    }
    codes[h] = static_cast<std::int16_t>(nextCode);
    keys[h] = key;
    put(prefix);
    prefix = b;
    if (++nextCode > limit) {
      if (++s.codeSizeCounter > kLargestWidth) {
        put(kClearCode);  // still at 12 bits
        ResetStringTable();
        nextCode = s.nextCode;
        limit = s.limit;
        width = s.codeWidth;
      } else {
        width = s.codeSizeCounter;
        limit *= 2;
        if (width == kLargestWidth) limit = kLargestCode;
      }
    }
  }
  s.prefix = prefix;
  s.nextCode = nextCode;
  s.limit = limit;
  s.codeWidth = width;
  s.bits = bits;
  s.bitCount = bitCount;
}

void PutCode(int code) { PutCodeTo(state, code); }

void PutDataByte(std::uint8_t byte) { PutDataByteTo(state, byte); }

void FlushCodes() {
  GifState& s = state;
  for (; s.bitCount > 0; s.bitCount -= 8) {  // the last byte's high bits stay zero
    PutDataByteTo(s, static_cast<std::uint8_t>(s.bits & 0xFF));
    s.bits >>= 8;
  }
  s.bits = 0;
  s.bitCount = 0;
  if (s.blockCount > 0) {
    OutByte(static_cast<std::uint8_t>(s.blockCount));
    Out(s.block, static_cast<std::size_t>(s.blockCount));
    s.blockCount = 0;
  }
}

void SetCodeObserver(CodeObserverFn observer) { state.observer = observer; }

void WriteGifFile(int width, int height, const std::string& path) {
  WriteImage(width, height, path, 0, 0);
}

void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2) {
  state.blockCount = 0;
  // In 64 bits: the corners may lie anywhere in int's range.
  long long width = static_cast<long long>(x2) - x1 + 1;
  long long height = static_cast<long long>(y2) - y1 + 1;
  if (width > kMaxWidth) width = kMaxWidth;
  if (height > kMaxHeight) height = kMaxHeight;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  WriteImage(static_cast<int>(width), static_cast<int>(height), path, x1, y1);
}

}  // namespace gif
