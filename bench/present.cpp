// Presenting one changed rectangle of the framebuffer through the SDL backend. Runs under
// Xvfb when DISPLAY is set, or with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kernel/backend/sdl_backend.h"

namespace {

std::unique_ptr<kernel::Backend> backend;
bool noDisplay = false;

kernel::Backend* Open() {
  if (backend || noDisplay) return backend.get();
  try {
    backend = kernel::CreateSdlBackend();
    backend->OpenMainWindow();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skipped: %s (set DISPLAY or SDL_VIDEODRIVER=offscreen)\n", e.what());
    noDisplay = true;
    backend.reset();
  }
  return backend.get();
}

void BM_PresentRect(benchmark::State& state) {
  kernel::Backend* b = Open();
  if (!b) {
    state.SkipWithError("no display");
    return;
  }
  int w = 0, h = 0;
  b->MainClientSize(w, h);
  kernel::Canvas canvas;
  canvas.Resize(1920, 1080, kernel::MakeColor(255, 255, 255));
  const int rw = static_cast<int>(state.range(0)), rh = static_cast<int>(state.range(1));
  int frame = 0;
  for (auto _ : state) {
    // A changing picture so nothing can be skipped as unchanged.
    canvas.FillRect(0, 0, rw, rh, kernel::MakeColor(frame & 0xFF, 0, 128));
    b->PresentMain(canvas, {0, 0, rw, rh});
    ++frame;
  }
  state.counters["window_w"] = w;
  state.counters["window_h"] = h;
  state.SetItemsProcessed(state.iterations() * rw * rh);
}
BENCHMARK(BM_PresentRect)->Args({64, 64})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// What one step of the scene changes: a few small places far apart (the Earth, Io, pieces
// of the line of sight, two telescope rows, the ratio text). Presented as their bounding
// box (0) or as the list itself (1).
void BM_PresentSceneChanges(benchmark::State& state) {
  kernel::Backend* b = Open();
  if (!b) {
    state.SkipWithError("no display");
    return;
  }
  kernel::Canvas canvas;
  canvas.Resize(1920, 1080, kernel::MakeColor(255, 255, 255));
  std::vector<kernel::Rect> places = {{300, 200, 24, 24},   {900, 500, 12, 12},
                                      {330, 220, 40, 30},   {370, 250, 40, 30},
                                      {410, 280, 40, 30},   {450, 310, 40, 30},
                                      {900, 930, 80, 40},   {900, 980, 80, 40},
                                      {0, 1040, 250, 16}};
  const bool asList = state.range(0) != 0;
  if (!asList) {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = 0, y1 = 0;
    for (const kernel::Rect& r : places) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    places = {{x0, y0, x1 - x0, y1 - y0}};
  }
  int frame = 0;
  for (auto _ : state) {
    for (const kernel::Rect& r : places)
      canvas.FillRect(r.x, r.y, r.x + r.w, r.y + r.h, kernel::MakeColor(frame & 0xFF, 0, 128));
    b->PresentMainRects(canvas, places);
    ++frame;
  }
}
BENCHMARK(BM_PresentSceneChanges)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
