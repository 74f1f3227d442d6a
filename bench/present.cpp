// Presenting one changed rectangle of the framebuffer through the SDL backend. Runs under
// Xvfb when DISPLAY is set, or with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "kernel/sdl_backend.h"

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

}  // namespace

BENCHMARK_MAIN();
