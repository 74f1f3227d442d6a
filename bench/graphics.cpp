// Costs of the kernel's most frequent drawing operations on a full-HD surface.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/drawing/draw.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"

namespace {

using namespace kernel;

void SetUpScreen() {
  kernelState = {};
  paletteState = {};
  textState = {};
  kernelState.canvas.Resize(1920, 1080, MakeColor(255, 255, 255));
  kernelState.ScreenWidth = 1920;
  kernelState.ScreenHeight = 1080;
  InitPalette();
  SetTextFont("Courier", 10, 0);
}

void BM_FullClientFillBar(benchmark::State& state) {
  SetUpScreen();
  SetFillColor(255, paletteState.Black, paletteState.Black);
  for (auto _ : state) {
    FillBar(0, 0, MaxX() + 1, MaxY() + 1);
    benchmark::DoNotOptimize(kernelState.canvas.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_FullClientFillBar);

void BM_Disc20(benchmark::State& state) {
  SetUpScreen();
  SetFillColor(255, paletteState.Yellow, paletteState.Yellow);
  for (auto _ : state) {
    DrawEllipse(500, 400, 20, 20);
    benchmark::DoNotOptimize(kernelState.canvas.pixels.data());
  }
}
BENCHMARK(BM_Disc20);

void BM_TextAt40(benchmark::State& state) {
  SetUpScreen();
  SetTextBackground(paletteState.White);
  const std::string text = "Io: 1234.5678 d  cSim = c/10000  vRel/cS";
  for (auto _ : state) {
    TextAt(100, 100, text, paletteState.Black);
    benchmark::DoNotOptimize(kernelState.canvas.pixels.data());
  }
}
BENCHMARK(BM_TextAt40);

}  // namespace

BENCHMARK_MAIN();
