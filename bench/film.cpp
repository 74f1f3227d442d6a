// Recording 600 steps of the sample run at 1280 x 1024 as a film: time and bytes per
// recorded step, against a run that does not record and against a film handed the whole
// screen every frame (the film finds what changed itself). The recorded film is then given
// to gifsicle -O3 (when installed): its bytes and its time per frame. Prints the cost per
// recorded step after the table.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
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
    if (r.steps == kSteps) {
      // The film is written out when it ends: that is part of what recording costs.
      if (r.mode == kRecord) kernel::StopRecording(k);
      static_cast<kernel::HeadlessBackend*>(k.backend)->PushQuit(0);
    }
  }
  r.seconds += CpuSeconds() - t0;
}

double FileSize(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

std::map<int, double> gMsPerStep;
double gGifsicleBytes = -1, gGifsicleCpuMs = 0, gGifsicleWallMs = 0;

double ChildrenCpuSeconds() {
  rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// gifsicle -O3 of the film: bytes and processor time per frame.
void Gifsicle(benchmark::State& state, const fs::path& film, const fs::path& out) {
  if (std::system("command -v gifsicle >/dev/null 2>&1") != 0) return;
  const double cpu0 = ChildrenCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  const std::string command = "gifsicle -O3 '" + film.string() + "' -o '" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("gifsicle failed");
    return;
  }
  gGifsicleWallMs = 1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count() / kSteps;
  gGifsicleCpuMs = 1000 * (ChildrenCpuSeconds() - cpu0) / kSteps;
  gGifsicleBytes = FileSize(out) / kSteps;
  state.counters["gifsicle_bytes_per_frame"] = gGifsicleBytes;
  state.counters["gifsicle_ms_per_frame"] = gGifsicleCpuMs;
}

void Film(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "io_bench_film_XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  // The sample's answers (data/beispiel.par).
  std::ofstream(dir / "beispiel.par") << "Beispiel\n\n1000\nn\nj\nj\nj\n20\n";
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
      const double t0 = CpuSeconds();
      whole.Finish();
      run.seconds += CpuSeconds() - t0;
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
  if (mode == kRecord) Gifsicle(state, dir / "film.gif", dir / "gifsicle.gif");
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
    std::printf("recorded step (whole screens):     %.3f ms, %.0f bytes a frame\n",
                gMsPerStep[kWhole] - gMsPerStep[kNone], gMsPerStep[10 + kWhole]);
  }
  if (gGifsicleBytes >= 0) {
    std::printf("gifsicle -O3 of the film:          %.3f ms (%.3f ms wall), %.0f bytes a frame\n",
                gGifsicleCpuMs, gGifsicleWallMs, gGifsicleBytes);
  }
  return 0;
}
