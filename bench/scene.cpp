// One full simulation step with its drawing, on a 1920x1080 canvas, in each view.
#include <benchmark/benchmark.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "simulation/app/setup.h"

namespace {

// Both benchmarks work on this one simulation and kernel, so whatever StartScene does not reset
// carries over from one run to the next.
sim::Simulation simulation;
kernel::Kernel kern;

// Puts the shared state back to a fresh scene in the wanted view. The order matters: InitPalette
// runs before the scene takes its colours from the palette, and time step, light speed and view
// are set after SetModelConstants, so that it cannot overwrite them.
void StartScene(bool coRotating) {
  kernel::Surface& screen = kern.surface;
  screen = {};
  screen.canvas.Resize(1920, 1080, 0);
  screen.ScreenWidth = 1920;
  screen.ScreenHeight = 1080;
  kernel::InitPalette(screen);
  kernel::SetTextFont(screen, "Courier", 10, 0);
  sim::ModelState& model = simulation.model;
  sim::SceneState& scene = simulation.scene;
  model = {};
  scene = {};
  scene.Background = screen.palette.Black;
  scene.IoColor = screen.palette.White;
  scene.ShadowColor = screen.palette.DarkGray;
  simulation.setup.FactorText = "1000";
  sim::SetModelConstants(model);
  model.TimeStep = 0.1;
  // A thousandth of the light speed, matching the factor text of 1000 set above.
  model.LightSpeed = sim::kLightSpeedC / 1000;
  model.CoRotating = coRotating;
  sim::BeginRun(simulation, kern);
  sim::SimulationStep(simulation, kern);  // the first step erases nothing; measure the steady state
}

void BM_SimulationStep(benchmark::State& state) {
  StartScene(state.range(0) != 0);
  for (auto _ : state) {
    sim::SimulationStep(simulation, kern);
    benchmark::DoNotOptimize(kern.surface.canvas.pixels.data());
  }
  state.SetLabel(state.range(0) != 0 ? "co-rotating" : "inertial");
}
BENCHMARK(BM_SimulationStep)->Arg(0)->Arg(1);

// No step is timed here: each pass calls BeginRun again on the run that StartScene has already
// begun and stepped once.
void BM_DrawFrame(benchmark::State& state) {
  StartScene(state.range(0) != 0);
  for (auto _ : state) {
    sim::BeginRun(simulation, kern);
    benchmark::DoNotOptimize(kern.surface.canvas.pixels.data());
  }
  state.SetLabel(state.range(0) != 0 ? "co-rotating" : "inertial");
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
