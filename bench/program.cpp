// Whole program runs on the headless backend: CPU cost per step, start to first frame, memory.
// The virtual clock makes waiting free, so what is measured is the real work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace {

namespace fs = std::filesystem;

// The executable's folder with the sample parameter file, and a working folder.
struct Folders {
  fs::path exeDir, workDir;
  Folders() {
    std::string pattern = (fs::temp_directory_path() / "io_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    exeDir = fs::path(pattern) / "bin";
    workDir = fs::path(pattern) / "work";
    fs::create_directories(exeDir);
    fs::create_directories(workDir);
    std::ofstream(exeDir / "beispiel.par") << "Beispiel\n\n2.5\nn\nj\nj\nj\n20\n";
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(exeDir.parent_path(), ec);
  }
};

long long stepsDone = 0;
long long stepLimit = 0;
void CountingStep(sim::Simulation& s, kernel::Kernel& k) {
  const double before = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.model.SimTime != before) ++stepsDone;
  if (stepsDone >= stepLimit) k.quit = true;
}

// Runs the program from the sample file until `steps` steps are done, at FrameDelay `delay`.
void RunSteps(const Folders& f, long long steps, int delay) {
  kernel::HeadlessBackend backend;
  backend.exePath = (f.exeDir / "Io").string();
  backend.quitWhenScriptDone = false;
  // Right arrows bring the delay down from 32.
  for (int d = 32; d > delay; d /= 2) backend.PushKey(kernel::kVkRight);
  stepsDone = 0;
  stepLimit = steps;
  const fs::path cwd = fs::current_path();
  fs::current_path(f.workDir);
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, {"beispiel.par"});
  kernel::RunApplication(k, backend, [&s, &k] { sim::StartRun(s, k); },
                         [&s, &k] { CountingStep(s, k); });
  fs::current_path(cwd);
}

void BM_StepsAtFrameDelay1(benchmark::State& state) {
  Folders f;
  const long long steps = state.range(0);
  for (auto _ : state) RunSteps(f, steps, 1);
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepsAtFrameDelay1)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame(benchmark::State& state) {
  Folders f;
  for (auto _ : state) RunSteps(f, 1, 32);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryAfter10000Steps(benchmark::State& state) {
  Folders f;
  for (auto _ : state) RunSteps(f, 10000, 1);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["maxrss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemoryAfter10000Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
