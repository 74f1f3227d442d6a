// A step of the real sky (both evaluations of the bodies and the event search over the step)
// against the same step of the idealised model.
#include <benchmark/benchmark.h>

#include <vector>

#include "simulation/physics/events.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"

namespace {

// arg 0: steps per day; arg 1: 1 for the real sky, 0 for the circles.
void BM_Step(benchmark::State& state) {
  const bool skyRun = state.range(1) != 0;
  sim::ModelState m;
  sim::SetModelConstants(m);
  m.Sky = skyRun;
  m.SkyEpoch = sim::sky::TTFromUT(sim::sky::JulianDay(2016, 1, 1));
  m.LightSpeed = skyRun ? sim::sky::kLightSpeed : sim::kLightSpeedC;
  m.TimeStep = 1.0 / static_cast<double>(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    const double from = m.SimTime;
    const sim::Evaluation real = sim::ComputeBodies(m, false);
    sim::ApplyEvaluation(m, real, false);
    const sim::Evaluation seen = sim::ComputeBodies(m, true);
    sim::ApplyEvaluation(m, seen, true);
    m.FirstStep = false;
    m.SimTime += m.TimeStep;
    const std::vector<sim::IoEvent> events =
        skyRun ? sim::sky::FindSkyEvents(m.LightSpeed, m.SkyEpoch + from, m.SkyEpoch + m.SimTime,
                                         m.SkyEpoch)
               : sim::FindEvents(m, m.LightSpeed, from, m.SimTime);
    found += events.size();
    // A year's run, then again from its start: the same stretch of sky each time.
    if (m.SimTime > 365) m.SimTime = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["events_per_step"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Step)->ArgNames({"steps_per_day", "sky"})->Args({20, 0})->Args({20, 1})->Args({96, 0})->Args({96, 1});

// The bodies alone, one evaluation of the sky.
void BM_SkyBodies(benchmark::State& state) {
  sim::ModelState m;
  m.Sky = true;
  m.SkyEpoch = sim::sky::TTFromUT(sim::sky::JulianDay(2016, 1, 1));
  m.LightSpeed = sim::sky::kLightSpeed;
  double t = 0;
  for (auto _ : state) {
    m.SimTime = t;
    benchmark::DoNotOptimize(sim::ComputeBodies(m, true));
    t += 0.01;
  }
}
BENCHMARK(BM_SkyBodies);

}  // namespace

BENCHMARK_MAIN();
