// Recording 600 steps of the sample run at 1280 x 1024 as a film: time and bytes per
// recorded step, against a run that does not record and against a film whose every frame
// holds the whole screen. Prints the cost per recorded step after the table.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "gif/film.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/recorder.h"
#include "kernel/drawing/snapshot.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace {

namespace fs = std::filesystem;
// Processor time of this thread: the machine is shared, wall time is noisy.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr int kSteps = 600;
constexpr int kW = 1280, kH = 1024;

enum Mode { kNone = 0, kRecord = 1, kWhole = 2 };

struct Run {
  Mode mode = kNone;
  fs::path film;
  int steps = 0;
  double seconds = 0;  // processor time in the step hook: the step and what recording adds
  gif::Film* whole = nullptr;
  bool started = false;
};
Run* gRun = nullptr;

void Hook(sim::Simulation& s, kernel::Kernel& k) {
  Run& r = *gRun;
  const double before = s.model.SimTime;
  const double t0 = CpuSeconds();
  if (r.mode == kRecord && !r.started && k.Started) {
    r.started = true;
    kernel::StartRecording(k, r.film.string());
  }
  sim::RunStep(s, k);
  if (s.model.SimTime != before) {
    ++r.steps;
    if (r.mode == kWhole) {
      const kernel::PaletteLookup lookup(k.surface.palette);
      r.whole->AddFrame(0, 0, kW, kH, 3, [&](int x, int y, int width, std::uint8_t* out) {
        kernel::GifRowSource(k.surface, &lookup, x, y, width, out);
      });
    }
    if (r.steps == kSteps) static_cast<kernel::HeadlessBackend*>(k.backend)->PushQuit(0);
  }
  r.seconds += CpuSeconds() - t0;
}

double FileSize(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

std::map<int, double> gMsPerStep;

void Film(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "io_bench_film_XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  std::ofstream(dir / "beispiel.par") << "Beispiel\n\n2.5\nn\nj\nj\nj\n20\n";
  const Mode mode = static_cast<Mode>(state.range(0));
  double bytes = 0, seconds = 0;
  long long steps = 0;
  for (auto _ : state) {
    Run run;
    run.mode = mode;
    run.film = dir / "film.gif";
    gif::Film whole;
    run.whole = &whole;
    gRun = &run;
    kernel::HeadlessBackend backend(kW, kH);
    backend.exePath = (dir / "Io").string();
    backend.quitWhenScriptDone = false;
    sim::Simulation s;
    kernel::Kernel k;
    sim::ResetSimulationState(s, {"beispiel.par"});
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const auto start = [&s, &k] { sim::StartRun(s, k); };
    if (mode == kWhole) {
      // The palette is set once the kernel has started; the first step opens the film.
      kernel::RunApplication(k, backend, start, [&s, &k] {
        if (gRun->whole->IsOpen() || !k.Started) return Hook(s, k);
        gRun->whole->Begin(gRun->film.string(), kW, kH, kernel::GifColorTableOf(k.surface));
        Hook(s, k);
      });
      whole.Finish();
    } else {
      kernel::RunApplication(k, backend, start, [&s, &k] { Hook(s, k); });
    }
    fs::current_path(cwd);
    gRun = nullptr;
    if (run.steps != kSteps) state.SkipWithError("the run did not make its steps");
    bytes = mode == kNone ? 0 : FileSize(run.film);
    seconds += run.seconds;
    steps += run.steps;
    state.SetIterationTime(run.seconds);
  }
  fs::remove_all(dir);
  state.counters["ms_per_step"] = steps ? 1000 * seconds / static_cast<double>(steps) : 0;
  state.counters["bytes_per_step"] = bytes / kSteps;
  gMsPerStep[static_cast<int>(mode)] = steps ? 1000 * seconds / static_cast<double>(steps) : 0;
  if (mode != kNone) gMsPerStep[10 + static_cast<int>(mode)] = bytes / kSteps;
}

BENCHMARK(Film)->Arg(kNone)->Arg(kRecord)->Arg(kWhole)->ArgName("mode")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gMsPerStep.count(kNone) && gMsPerStep.count(kRecord) && gMsPerStep.count(kWhole)) {
    std::printf("recorded step (changed rectangle): %.3f ms, %.0f bytes a frame\n",
                gMsPerStep[kRecord] - gMsPerStep[kNone], gMsPerStep[10 + kRecord]);
    std::printf("recorded step (whole frames):      %.3f ms, %.0f bytes a frame\n",
                gMsPerStep[kWhole] - gMsPerStep[kNone], gMsPerStep[10 + kWhole]);
  }
  return 0;
}
