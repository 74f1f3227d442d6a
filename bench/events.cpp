// The event search of the steps, set against one step with its drawing (as bench/scene.cpp
// measures it), and the measurement over a long series.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/physics/events.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "simulation/app/setup.h"

namespace {

// Shared by the benchmarks below, so each sets up what it depends on before its timed loop.
sim::Simulation simulation;
sim::ModelState& model = simulation.model;

void SetUpModel(double factor) {
  // The assignment resets the object in place, so the reference `model` still points into
  // `simulation`. LightSpeed comes last, after the constants, so that the factor holds: 1000 gives
  // a thousandth of kLightSpeedC.
  model = {};
  sim::SetModelConstants(model);
  model.LightSpeed = sim::kLightSpeedC / factor;
}

std::vector<sim::IoEvent> FindEvents(double tFrom, double tTo) {
  return sim::FindEvents(model, model.LightSpeed, tFrom, tTo);
}

// 1000 simulated days searched step by step, as a run does; arg 0: steps per day, arg 1: factor.
void BM_EventSearch1000Days(benchmark::State& state) {
  const double stepsPerDay = static_cast<double>(state.range(0));
  SetUpModel(static_cast<double>(state.range(1)));
  const double step = 1 / stepsPerDay;
  // At 200 steps per day this is 200,000 steps of 0.005 days.
  const long long steps = static_cast<long long>(1000 * stepsPerDay);
  std::size_t found = 0;
  for (auto _ : state) {
    double t = 0;
    for (long long i = 0; i < steps; ++i) {
      const double next = step + t;
      const std::vector<sim::IoEvent> events = FindEvents(t, next);
      found += events.size();
      // The next window starts at exactly the double where this one ended, so rounding leaves no
      // gap or overlap between them.
      t = next;
    }
  }
  benchmark::DoNotOptimize(found);
  // `found` adds up over all iterations; dividing gives the events of one pass through the 1000
  // days.
  state.counters["events"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EventSearch1000Days)
    ->Args({2, 1})->Args({200, 1})->Args({20, 3})->Args({2, 20000})->Args({200, 20000})
    ->Unit(benchmark::kMillisecond);

// One step's search at 20 steps per day, next to one step with its drawing on 1920x1080.
void BM_EventSearchOneStep(benchmark::State& state) {
  SetUpModel(1000);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindEvents(t, t + 0.05));
    t += 0.05;
    // Going back to 0 keeps the searched times in the same 1000 days however many iterations the
    // library chooses.
    if (t > 1000) t = 0;
  }
}
BENCHMARK(BM_EventSearchOneStep);

void BM_StepWithDrawing(benchmark::State& state) {
  kernel::Kernel kern;
  kernel::Surface& screen = kern.surface;
  screen.canvas.Resize(1920, 1080, 0);
  screen.ScreenWidth = 1920;
  screen.ScreenHeight = 1080;
  kernel::InitPalette(screen);
  kernel::SetTextFont(screen, "Courier", 10, 0);
  // This resets the whole model, so TimeStep and CoRotating must be set after it.
  SetUpModel(1000);
  sim::SceneState& scene = simulation.scene;
  scene = {};
  scene.Background = screen.palette.Black;
  scene.IoColor = screen.palette.White;
  scene.ShadowColor = screen.palette.DarkGray;
  // The text matches the factor given to SetUpModel above.
  simulation.setup.FactorText = "1000";
  model.TimeStep = 0.05;
  model.CoRotating = true;
  sim::BeginRun(simulation, kern);
  // One step is made before the timing starts, so the loop measures a run already under way.
  sim::SimulationStep(simulation, kern);
  for (auto _ : state) {
    sim::SimulationStep(simulation, kern);
    benchmark::DoNotOptimize(screen.canvas.pixels.data());
  }
}
BENCHMARK(BM_StepWithDrawing);

// The fit over the eclipses of 1000 days.
void BM_Measure1000Days(benchmark::State& state) {
  SetUpModel(1000);
  std::vector<sim::IoEvent> eclipses;
  // The search runs once, in a single window and outside the timed loop, which measures the fit
  // alone.
  for (const sim::IoEvent& e : FindEvents(0, 1000))
    if (sim::IsEclipse(e.kind)) eclipses.push_back(e);
  for (auto _ : state) benchmark::DoNotOptimize(sim::MeasureLightSpeed(eclipses));
  state.counters["eclipses"] = static_cast<double>(eclipses.size());
}
BENCHMARK(BM_Measure1000Days);

// A whole `--batch --days 1000` run of the sample file (20 steps a day, 1280x1024), with the
// result line and, for arg 1, the plot.
void BM_Batch1000Days(benchmark::State& state) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X in the string's own buffer, so the name must be writable.
  std::string pattern = (fs::temp_directory_path() / "io_bench_XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path dir(pattern);
  // The stream is a temporary: it is closed at the end of this statement, and the file is complete
  // before the run reads it.
  std::ofstream(dir / "beispiel.par") << "Beispiel\n\n2.5\nn\nj\nj\nj\n20\n";
  sim::Options o;
  o.batch = true;
  o.days = 1000;
  o.parameterFile = "beispiel.par";
  if (state.range(0) != 0) o.plotFile = (dir / "plot.gif").string();
  const fs::path previous = fs::current_path();
  // The parameter file is given by name only, so the run must start in its folder. The old folder
  // is restored before this one is removed.
  fs::current_path(dir);
  kernel::Kernel kern;
  for (auto _ : state) {
    if (sim::RunBatch(simulation, kern, o, (dir / "Io").string()) != 0)
      state.SkipWithError("batch failed");
  }
  fs::current_path(previous);
  fs::remove_all(dir);
  // 1000 days at 20 steps a day are 20,000 steps per iteration; the inverted rate shows the time
  // for one.
  state.counters["per_step"] = benchmark::Counter(20000,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Batch1000Days)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
