// One full simulation step with its drawing, on a 1920x1080 canvas, in each view.
#include <benchmark/benchmark.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/scene.h"
#include "simulation/app/setup.h"

namespace {

void StartScene(bool coRotating) {
  kernel::kernelState = {};
  kernel::kernelState.canvas.Resize(1920, 1080, 0);
  kernel::kernelState.ScreenWidth = 1920;
  kernel::kernelState.ScreenHeight = 1080;
  kernel::InitPalette();
  kernel::SetTextFont("Courier", 10, 0);
  sim::model = {};
  sim::scene = {};
  sim::scene.Background = kernel::paletteState.Black;
  sim::scene.IoColor = kernel::paletteState.White;
  sim::scene.ShadowColor = kernel::paletteState.DarkGray;
  sim::setup.FactorText = "1000";
  sim::SetModelConstants();
  sim::model.TimeStep = 0.1;
  sim::model.LightSpeed = 172.8 / 1000;
  sim::model.CoRotating = coRotating;
  sim::DrawFrame();
  sim::SimulationStep();  // the first step erases nothing; measure the steady state
}

void BM_SimulationStep(benchmark::State& state) {
  StartScene(state.range(0) != 0);
  for (auto _ : state) {
    sim::SimulationStep();
    benchmark::DoNotOptimize(kernel::kernelState.canvas.pixels.data());
  }
  state.SetLabel(state.range(0) != 0 ? "co-rotating" : "inertial");
}
BENCHMARK(BM_SimulationStep)->Arg(0)->Arg(1);

void BM_DrawFrame(benchmark::State& state) {
  StartScene(state.range(0) != 0);
  for (auto _ : state) {
    sim::DrawFrame();
    benchmark::DoNotOptimize(kernel::kernelState.canvas.pixels.data());
  }
  state.SetLabel(state.range(0) != 0 ? "co-rotating" : "inertial");
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
