#include "kernel/drawing/recorder.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "gif/film.h"
#include "base/ioerror.h"
#include "kernel/drawing/snapshot.h"
#include "base/translate.h"

namespace kernel {

void FrameBuffer::Allocate(std::size_t count) {
  Release();
  void* p = ::mmap(nullptr, count * sizeof(Color), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<Color*>(p);  // zero as mapped: black
  count_ = count;
}

void FrameBuffer::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, count_ * sizeof(Color));
  data_ = nullptr;
  count_ = 0;
}

namespace {

// Row y of the canvas as the film sees it: film-sized, pixels beyond the canvas black.
const Color* CanvasRow(const RecorderState& r, const Canvas& c, int y, std::vector<Color>& scratch) {
  if (y < c.height && c.width >= r.width)
    return c.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
  scratch.assign(static_cast<std::size_t>(r.width), 0);
  if (y < c.height) {
    std::memcpy(scratch.data(), c.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width),
                static_cast<std::size_t>(c.width) * sizeof(Color));
  }
  return scratch.data();
}

// The first column in [0, n) where two rows differ, n when none; two pixels at a time.
int FirstDifference(const Color* a, const Color* b, int n) {
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    std::uint64_t u, v;
    std::memcpy(&u, a + x, 8);
    std::memcpy(&v, b + x, 8);
    if (u != v) return a[x] != b[x] ? x : x + 1;
  }
  return x < n && a[x] != b[x] ? x : n;
}

// One past the last column in [from, n) where two rows differ, `from` when none.
int LastDifference(const Color* a, const Color* b, int from, int n) {
  int e = n;
  for (; e - 2 >= from; e -= 2) {
    std::uint64_t u, v;
    std::memcpy(&u, a + e - 2, 8);
    std::memcpy(&v, b + e - 2, 8);
    if (u != v) return a[e - 1] != b[e - 1] ? e : e - 1;
  }
  return e > from && a[e - 1] != b[e - 1] ? e : from;
}

// Widens [left, right) to the columns where two different rows differ; only the columns
// outside it are compared.
void WidenByRow(const Color* a, const Color* b, int width, int& left, int& right) {
  const int first = FirstDifference(a, b, left);
  if (first < left) left = first;
  const int end = LastDifference(a, b, std::max(right, left), width);
  if (end > right) right = end;
}

// Compares the canvas with the last frame and writes the rectangle that changed.
void WriteFrame(RecorderState& r, const Surface& s, int delay) {
  const Canvas& canvas = s.canvas;
  const int w = r.width, h = r.height;
  std::vector<Color> scratch;
  int x = 0, y = 0, fw = w, fh = h;
  if (!r.firstFrame) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(Color);
    auto prev = [&](int row) { return r.previous.data() + static_cast<std::size_t>(row) * w; };
    int top = 0;
    while (top < h && std::memcmp(CanvasRow(r, canvas, top, scratch), prev(top), rowBytes) == 0) ++top;
    if (top == h) {
      // Nothing changed: a frame still carries the time, with one unchanged pixel.
      fw = fh = 1;
    } else {
      int bottom = h;
      while (bottom > top && std::memcmp(CanvasRow(r, canvas, bottom - 1, scratch), prev(bottom - 1), rowBytes) == 0) --bottom;
      int left = w, right = 0;
      for (int row = top; row < bottom; ++row) {
        const Color* now = CanvasRow(r, canvas, row, scratch);
        if (std::memcmp(now, prev(row), rowBytes) == 0) continue;
        WidenByRow(now, prev(row), w, left, right);
        if (left == 0 && right == w) break;
      }
      x = left;
      y = top;
      fw = right - left;
      fh = bottom - top;
    }
  }
  {
    const auto lookup = std::make_unique<PaletteLookup>(s.palette);
    r.film->AddFrame(x, y, fw, fh, delay, [&s, &lookup](int rx, int ry, int width, std::uint8_t* out) {
      GifRowSource(s, lookup.get(), rx, ry, width, out);
    });
  }
  for (int row = y; row < y + fh; ++row) {
    std::memcpy(r.previous.data() + static_cast<std::size_t>(row) * w + x, CanvasRow(r, canvas, row, scratch) + x,
                static_cast<std::size_t>(fw) * sizeof(Color));
  }
  r.firstFrame = false;
  r.stepsPending = false;
}

// Runs `write`; on failure the recording ends without a file and the error goes on.
template <class F>
void OrAbort(RecorderState& r, F&& write) {
  try {
    write();
  } catch (...) {
    AbortRecording(r);
    throw;
  }
}

}  // namespace

int FrameDelayFor(int ms) { return std::max(kMinFrameDelay, (std::max(ms, 0) + 5) / 10); }

void StartRecording(RecorderState& r, const Surface& s, const std::string& path) {
  AbortRecording(r);
  r.finished.clear();
  const Canvas& c = s.canvas;
  const int w = std::min(c.width, gif::kMaxWidth), h = std::min(c.height, gif::kMaxHeight);
  auto film = std::make_unique<gif::Film>();
  film->Begin(path, w, h, GifColorTableOf(s));
  r.previous.Allocate(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  r.film = std::move(film);
  r.path = path;
  r.width = w;
  r.height = h;
  r.pendingMs = 0;
  r.firstFrame = true;
  r.stepsPending = false;
  r.caption = TrArgs("Aufnahme: %1", {FileNameText(path)});
}

bool Recording(const RecorderState& r) { return r.film != nullptr; }

void RecordStep(RecorderState& r, const Surface& s, int ms) {
  if (!r.film) return;
  ms = std::max(ms, 0);
  OrAbort(r, [&] {
    if (ms >= 10 * kMinFrameDelay) {
      const int total = r.pendingMs + ms;
      r.pendingMs = 0;
      WriteFrame(r, s, FrameDelayFor(total));
      return;
    }
    // Fast steps: gathered until they fill the shortest delay; what rounding leaves over
    // is carried on, so the film keeps the pace of the run.
    r.pendingMs += ms;
    r.stepsPending = true;
    if (r.pendingMs >= 10 * kMinFrameDelay) {
      const int delay = (r.pendingMs + 5) / 10;
      r.pendingMs -= 10 * delay;
      WriteFrame(r, s, delay);
    }
  });
}

void StopRecording(RecorderState& r, const Surface& s) {
  if (!r.film) return;
  OrAbort(r, [&] {
    // The picture of the last steps, or the screen itself when no step came.
    if (r.stepsPending || r.firstFrame) WriteFrame(r, s, FrameDelayFor(r.pendingMs));
    r.film->Finish();
  });
  r.finished = r.path;
  r.film.reset();
  r.previous.Release();
  r.caption.clear();
}

void AbortRecording(RecorderState& r) noexcept {
  if (r.film) r.film->Discard();
  r.film.reset();
  r.previous.Release();
  r.caption.clear();
}

}  // namespace kernel
