// Costs of the kernel's most frequent drawing operations on a full-HD surface.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"

namespace {

using namespace kernel;

// Must run before a benchmark picks its colours, because InitPalette fills the palette they are
// read from.
void SetUpScreen(Surface& s) {
  s.canvas.Resize(1920, 1080, MakeColor(255, 255, 255));
  s.ScreenWidth = 1920;
  s.ScreenHeight = 1080;
  InitPalette(s);
  SetTextFont(s, "Courier", 10, 0);
}

void BM_FullClientFillBar(benchmark::State& state) {
  Surface s;
  SetUpScreen(s);
  SetFillColor(s, 255, s.palette.Black, s.palette.Black);
  for (auto _ : state) {
    FillBar(s, 0, 0, s.MaxX() + 1, s.MaxY() + 1);
    benchmark::DoNotOptimize(s.canvas.pixels.data());
  }
  // Counts pixels, so the table also shows the fill rate per second.
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_FullClientFillBar);

void BM_Disc20(benchmark::State& state) {
  Surface s;
  SetUpScreen(s);
  SetFillColor(s, 255, s.palette.Yellow, s.palette.Yellow);
  for (auto _ : state) {
    // Equal radii make a circle. It is drawn on the same spot each time, so after the first pass
    // the picture no longer changes and only the drawing cost remains.
    DrawEllipse(s, 500, 400, 20, 20);
    benchmark::DoNotOptimize(s.canvas.pixels.data());
  }
}
BENCHMARK(BM_Disc20);

void BM_TextAt40(benchmark::State& state) {
  Surface s;
  SetUpScreen(s);
  SetTextBackground(s, s.palette.White);
  // Exactly 40 characters, built outside the loop so that no string construction is timed.
  const std::string text = "Io: 1234.5678 d  cSim = c/10000  vRel/cS";
  for (auto _ : state) {
    TextAt(s, 100, 100, text, s.palette.Black);
    benchmark::DoNotOptimize(s.canvas.pixels.data());
  }
}
BENCHMARK(BM_TextAt40);

}  // namespace

BENCHMARK_MAIN();
