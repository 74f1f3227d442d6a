// The whole program in a real X window on a private Xvfb (1280x1024, started here, never the
// user's screen): steps per second at FrameDelay 1, and at 32 the step interval and the
// share of a core the process takes. Needs Xvfb; without it the benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/sdl_backend.h"
#include "kernel/backend/steady_clock.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/xvfb_server.h"

namespace {

// A private X server for the whole run; stopped at exit.
std::unique_ptr<iotest::XvfbServer> server;
std::string serverProblem;  // why the last server did not run
iotest::XvfbServer* Server() {
  for (int attempt = 0; attempt < 3 && !(server && server->Running()); ++attempt) {
    if (server) serverProblem = server->Problem();
    server.reset();
    server = std::make_unique<iotest::XvfbServer>();
  }
  if (server && server->Running()) return server.get();
  if (server) serverProblem = server->Problem();
  return nullptr;
}

// The SDL backend on the private server; tries a fresh server when the window cannot open.
std::unique_ptr<kernel::Backend> OpenBackend(std::string& error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    iotest::XvfbServer* x = Server();
    if (!x) {
      error = serverProblem;
      return nullptr;
    }
    setenv("DISPLAY", x->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    try {
      return kernel::CreateSdlBackend();
    } catch (const std::exception& e) {
      error = e.what();
      if (!x->Running()) error += "; " + x->Problem();
      server.reset();
    }
  }
  return nullptr;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// What the counting step hook sees of one run.
struct Run {
  int frameDelay = 32;
  std::int64_t warmUpMicros = 0, measureMicros = 0;
  std::int64_t firstStep = -1;           // the first step's time: the run is on
  std::vector<std::int64_t> stepTimes;   // steps after the warm-up
  double cpuAtStart = 0;
  double cpuSpent = 0;
  std::int64_t wallSpent = 0;
};
Run run;

// The program's step procedure, with the frame delay held at the run's and each step timed.
// A step is a tick whose simulated time moved on.
void CountingStep(sim::Simulation& s, kernel::Kernel& k) {
  if (k.Started) s.run.FrameDelay = run.frameDelay;
  const double before = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.model.SimTime == before) return;
  const std::int64_t now = kernel::SteadyNowMicros();
  if (run.firstStep < 0) run.firstStep = now;
  if (now - run.firstStep < run.warmUpMicros) return;
  if (run.stepTimes.empty()) run.cpuAtStart = CpuSeconds();
  run.stepTimes.push_back(now);
  if (now - run.stepTimes.front() >= run.measureMicros) {
    run.cpuSpent = CpuSeconds() - run.cpuAtStart;
    run.wallSpent = now - run.stepTimes.front();
    k.quit = true;
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
  return v[i];
}

// Runs the program with the sample parameter file (it lies beside the benchmark's
// executable) at frame delay `delay`, measuring `seconds` after a warm-up of half a second.
void BM_RealWindow(benchmark::State& state) {
  const int delay = static_cast<int>(state.range(0));
  const double seconds = static_cast<double>(state.range(1));
  for (auto _ : state) {
    run = {};
    run.frameDelay = delay;
    run.warmUpMicros = 500'000;
    run.measureMicros = static_cast<std::int64_t>(seconds * 1e6);
    std::string error;
    std::unique_ptr<kernel::Backend> backend = OpenBackend(error);
    if (!backend) {
      state.SkipWithError(error.c_str());
      return;
    }
    sim::Simulation s;
    kernel::Kernel k;
    sim::ResetSimulationState(s, {"beispiel.par"});
    kernel::RunApplication(k, *backend, [&s, &k] { sim::StartRun(s, k); },
                           [&s, &k] { CountingStep(s, k); });
    if (!server->Running()) {
      error = "the X server ended during the run: " + server->Problem();
      state.SkipWithError(error.c_str());
      return;
    }
  }
  if (run.stepTimes.size() < 2 || run.wallSpent <= 0) {
    state.SkipWithError("the program made no steps");
    return;
  }
  std::vector<double> intervals;
  for (std::size_t i = 1; i < run.stepTimes.size(); ++i)
    intervals.push_back(static_cast<double>(run.stepTimes[i] - run.stepTimes[i - 1]) / 1000.0);
  const double wall = static_cast<double>(run.wallSpent) * 1e-6;
  state.counters["steps_per_s"] = static_cast<double>(intervals.size()) / wall;
  state.counters["interval_median_ms"] = Percentile(intervals, 0.5);
  state.counters["interval_p99_ms"] = Percentile(intervals, 0.99);
  state.counters["cpu_percent"] = 100.0 * run.cpuSpent / wall;
}
BENCHMARK(BM_RealWindow)
    ->ArgNames({"delay", "seconds"})
    ->Args({1, 4})
    ->Args({32, 8})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
