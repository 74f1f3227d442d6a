// The cost of one model evaluation and of one step with nothing drawn, and of the number
// texts that every step may format.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "base/numbers.h"
#include "kernel/drawing/world.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"

namespace {

sim::Simulation simulation;
kernel::Kernel kern;
sim::ModelState& model = simulation.model;

void Prepare(double simTime) {
  model = sim::ModelState{};
  simulation.scene = sim::SceneState{};
  sim::SetModelConstants(model);
  model.SimTime = simTime;
  model.TelescopeOnly = true;
  model.ShowTrue = false;
  model.ShowPerceived = false;
  kernel::SetViewport(kern.surface, 0, 1000, 0, 1000);
  kernel::SetWorldWindow(kern.surface, -5.72, 5.72, -5.72, 5.72);
}

// The bodies and their taking into the model, as a step has them.
sim::Evaluation Evaluate(bool perceived) {
  const sim::Evaluation e = sim::ComputeBodies(model, perceived);
  sim::ApplyEvaluation(model, e, perceived);
  return e;
}

void BM_ComputeBodiesTrue(benchmark::State& state) {
  Prepare(123.4);
  model.FirstStep = false;
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(false));
}
BENCHMARK(BM_ComputeBodiesTrue);

void BM_ComputeBodiesPerceived(benchmark::State& state) {
  Prepare(123.4);
  Evaluate(false);
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(true));
}
BENCHMARK(BM_ComputeBodiesPerceived);

// Io's angle after this many days needs the longest step-by-step reduction there is.
void BM_ComputeBodiesLongRun(benchmark::State& state) {
  Prepare(2 * 3.141592653589793 * 65536 / sim::kOmegaIo - 1);
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(false));
}
BENCHMARK(BM_ComputeBodiesLongRun);

void BM_ComputeBodiesHugeTime(benchmark::State& state) {
  Prepare(1e15);
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate(false));
}
BENCHMARK(BM_ComputeBodiesHugeTime);

// A whole step with every drawing switched off; FirstStep stays set so the ratio text is
// not drawn either.
void BM_SimulationStepNoDrawing(benchmark::State& state) {
  Prepare(123.4);
  for (auto _ : state) {
    model.FirstStep = true;
    model.SimTime = 123.4;  // an advancing time would make the angle reduction ever longer
    sim::SimulationStep(simulation, kern);
  }
  benchmark::DoNotOptimize(model.SimTime);
}
BENCHMARK(BM_SimulationStepNoDrawing);

void BM_FormatRealRatio(benchmark::State& state) {
  double v = -0.123456789;
  for (auto _ : state) {
    std::string s = kernel::FormatReal(v, 1.4);
    benchmark::DoNotOptimize(s.data());
    v += 1e-7;
  }
}
BENCHMARK(BM_FormatRealRatio);

void BM_ParseReal(benchmark::State& state) {
  const std::string text = "  -1234.5678e-3";
  double value = 0;
  std::int32_t pos = 0;
  for (auto _ : state) {
    kernel::ParseReal(text, value, pos);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseReal);

}  // namespace

BENCHMARK_MAIN();
