#include "kernel/drawing/recorder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/film.h"
#include "base/ioerror.h"
#include "kernel/drawing/snapshot.h"
#include "base/translate.h"

namespace kernel {

namespace {

// Hands the film the places drawn since the last frame, or the whole picture for the first
// frame and after the canvas changed its size (pixels beyond it are black); the film writes
// only what changed.
void WriteFrame(RecorderState& r, Surface& s, int delay) {
  Canvas& canvas = s.canvas;
  // Kept with the recording: a frame is written every few steps.
  std::vector<kernel::Rect>& areas = r.areas;
  std::vector<Rect>& drawn = r.drawn;
  areas.clear();
  canvas.TakeWatchedRects(drawn);
  if (r.firstFrame || canvas.width != r.canvasWidth || canvas.height != r.canvasHeight) {
    areas.push_back({0, 0, r.width, r.height});
  } else {
    for (const Rect& d : drawn) {
      if (d.x < r.width && d.y < r.height) areas.push_back(d);
    }
  }
  r.canvasWidth = canvas.width;
  r.canvasHeight = canvas.height;
  if (!r.lookup) r.lookup = std::make_unique<PaletteLookup>(s.palette);
  else *r.lookup = PaletteLookup(s.palette);  // the palette may have changed since
  const PaletteLookup* lookup = r.lookup.get();
  r.film->AddFrame(areas, delay, [&s, lookup](int x, int y, int width, std::uint8_t* out) {
    GifRowSource(s, lookup, x, y, width, out);
  });
  r.firstFrame = false;
  r.stepsPending = false;
}

// Lets go of the film (finished or discarded) and of the canvas.
void Close(RecorderState& r) noexcept {
  r.film.reset();
  r.lookup.reset();
  if (r.watched) r.watched->watched = false;
  r.watched = nullptr;
  r.caption.clear();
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

void StartRecording(RecorderState& r, Surface& s, const std::string& path) {
  AbortRecording(r);
  r.finished.clear();
  const Canvas& c = s.canvas;
  const int w = std::min(c.width, gif::kMaxWidth), h = std::min(c.height, gif::kMaxHeight);
  auto film = std::make_unique<gif::Film>();
  film->Begin(path, w, h, GifColorTableOf(s));
  r.film = std::move(film);
  r.watched = &s.canvas;
  s.canvas.watched = true;
  r.path = path;
  r.width = w;
  r.height = h;
  r.pendingMs = 0;
  r.firstFrame = true;
  r.stepsPending = false;
  r.caption = TrArgs("Aufnahme: %1", {FileNameText(path)});
}

bool Recording(const RecorderState& r) { return r.film != nullptr; }

void RecordStep(RecorderState& r, Surface& s, int ms) {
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

void StopRecording(RecorderState& r, Surface& s) {
  if (!r.film) return;
  OrAbort(r, [&] {
    // The picture of the last steps, or the screen itself when no step came.
    if (r.stepsPending || r.firstFrame) WriteFrame(r, s, FrameDelayFor(r.pendingMs));
    r.film->Finish();
  });
  r.finished = r.path;
  Close(r);
}

void AbortRecording(RecorderState& r) noexcept {
  if (r.film) r.film->Discard();
  Close(r);
}

}  // namespace kernel
