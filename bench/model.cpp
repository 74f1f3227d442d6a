// The cost of one model evaluation and of one step with nothing drawn, and of the number
// texts that every step may format.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "kernel/drawing/world.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/scene.h"

namespace {

void Prepare(double simTime) {
  sim::model = sim::ModelState{};
  sim::scene = sim::SceneState{};
  sim::SetModelConstants();
  sim::model.SimTime = simTime;
  sim::model.TelescopeOnly = true;
  sim::model.ShowTrue = false;
  sim::model.ShowPerceived = false;
  kernel::SetViewport(0, 1000, 0, 1000);
  kernel::SetWorldWindow(-5.72, 5.72, -5.72, 5.72);
}

void BM_ComputeBodiesTrue(benchmark::State& state) {
  Prepare(123.4);
  sim::model.FirstStep = false;
  for (auto _ : state) benchmark::DoNotOptimize(sim::ComputeBodies(false));
}
BENCHMARK(BM_ComputeBodiesTrue);

void BM_ComputeBodiesPerceived(benchmark::State& state) {
  Prepare(123.4);
  sim::ComputeBodies(false);
  for (auto _ : state) benchmark::DoNotOptimize(sim::ComputeBodies(true));
}
BENCHMARK(BM_ComputeBodiesPerceived);

// Io's angle after this many days needs the longest step-by-step reduction there is.
void BM_ComputeBodiesLongRun(benchmark::State& state) {
  Prepare(2 * 3.141592653589793 * 65536 / 3.549822207446094 - 1);
  for (auto _ : state) benchmark::DoNotOptimize(sim::ComputeBodies(false));
}
BENCHMARK(BM_ComputeBodiesLongRun);

void BM_ComputeBodiesHugeTime(benchmark::State& state) {
  Prepare(1e15);
  for (auto _ : state) benchmark::DoNotOptimize(sim::ComputeBodies(false));
}
BENCHMARK(BM_ComputeBodiesHugeTime);

// A whole step with every drawing switched off; FirstStep stays set so the ratio text is
// not drawn either.
void BM_SimulationStepNoDrawing(benchmark::State& state) {
  Prepare(123.4);
  for (auto _ : state) {
    sim::model.FirstStep = true;
    sim::model.SimTime = 123.4;  // an advancing time would make the angle reduction ever longer
    sim::SimulationStep();
  }
  benchmark::DoNotOptimize(sim::model.SimTime);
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
