// A batch run of the sample file (the one beside this executable, as the build copies it) at
// the default size; args: days, then 0 computed without a film or 1 drawn and filmed with
// --record. per_step is the wall time per simulation step. The filmed 100,000 days take over an
// hour and some 5 GB of film in the temporary folder; the 1,000 days give the same per_step.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/window/fenstergraf.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/run/simulation.h"

namespace {

namespace fs = std::filesystem;

void BM_Batch(benchmark::State& state) {
  const fs::path exe = fs::canonical("/proc/self/exe");
  std::string pattern = (fs::temp_directory_path() / "io_bench_XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path dir(pattern);
  sim::Options o;
  o.batch = true;
  o.days = static_cast<double>(state.range(0));
  o.parameterFile = "beispiel.par";
  if (state.range(1) != 0) o.recordFile = (dir / "film.gif").string();
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  double steps = 0;
  for (auto _ : state) {
    sim::Simulation s;
    kernel::Kernel k;
    // The result line goes to /dev/null: the benchmark's table stays readable.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    const int status = sim::RunBatch(s, k, o, (exe.parent_path() / "Io").string());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (status != 0) state.SkipWithError("batch failed");
    steps += std::round(o.days / std::fabs(s.model.TimeStep));
    if (state.range(1) != 0) {
      std::error_code ec;
      state.counters["film_MB"] = static_cast<double>(fs::file_size(o.recordFile, ec)) / 1e6;
      fs::remove(o.recordFile, ec);
    }
  }
  fs::current_path(previous);
  fs::remove_all(dir);
  state.counters["steps"] = steps / static_cast<double>(state.iterations());
  state.counters["per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_Batch)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
