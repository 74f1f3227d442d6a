// What WaitMilliseconds costs: process CPU time per wall second against a pure busy wait,
// and how far past its end it returns, on the real monotonic clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>
#include <ctime>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/steady_clock.h"

namespace {

// Just the clock and sleeping of a real backend, no window.
class ClockBackend : public kernel::Backend {
 public:
  std::int64_t NowMicros() override { return kernel::SteadyNowMicros(); }
  void SleepMicros(std::int64_t us) override { kernel::SteadySleepMicros(us); }
  bool PollEvent(kernel::Event&) override { return false; }
  // Returns at once whatever the timeout, so SleepMicros is the one call here that can give up the
  // CPU.
  void WaitEvent(std::int64_t) override {}
  void ScreenSize(int& w, int& h) override { w = h = 0; }
  void OpenMainWindow() override {}
  void MainClientSize(int& w, int& h) override { w = h = 0; }
  void MainClientOrigin(int& x, int& y) override { x = y = 0; }
  void SetMainCaption(const std::string&) override {}
  void PresentMain(const kernel::Canvas&, kernel::Rect) override {}
  void ShowDialog(int, int, int, int, const std::string&) override {}
  void PresentDialog(const kernel::Canvas&) override {}
  void HideDialog() override {}
  std::string ExecutablePath() override { return "/bench/Io"; }
  void ShowError(const std::string&, const std::string&) override {}
};

// CPU time of the whole process, all threads together, so sleeping adds next to nothing to it.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The baseline: it polls the clock without ever sleeping, and because of the <= it returns only
// once the clock is strictly past the end.
void BusyWait(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() <= end) {
  }
}

// CPU per wall second and the overshoot of each wait past ms, in microseconds.
template <typename Wait>
void MeasureWait(benchmark::State& state, Wait wait) {
  const int ms = static_cast<int>(state.range(0));
  std::vector<double> overshoot;
  // Both clocks span the whole loop, so the small cost of recording each overshoot counts in the
  // ratio too.
  const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    wait(ms);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    // A 32 ms wait that took 32150 us gives 150; a wait that returned early would give a negative
    // value.
    overshoot.push_back(us - ms * 1000.0);
  }
  const double cpu = CpuSeconds() - cpu0, wall = WallSeconds() - wall0;
  std::sort(overshoot.begin(), overshoot.end());
  state.counters["cpu_per_wall_s"] = wall > 0 ? cpu / wall : 0;
  if (!overshoot.empty()) {
    // With 200 sorted samples this is index 100, the upper of the two middle ones, and the next
    // line takes index 198, the second largest. With 100 samples the p99 is index 99, the largest.
    state.counters["overshoot_median_us"] = overshoot[overshoot.size() / 2];
    state.counters["overshoot_p99_us"] = overshoot[overshoot.size() * 99 / 100];
  }
}

void BM_WaitMilliseconds(benchmark::State& state) {
  ClockBackend backend;
  kernel::Kernel k;
  kernel::InitModules(k, "/bench/Io");
  // The kernel gets a plain pointer to a local object, which has to outlive every wait; it is
  // cleared again after the measurement.
  k.backend = &backend;
  MeasureWait(state, [&k](int ms) { kernel::WaitMilliseconds(k, ms); });
  k.backend = nullptr;
}
// The fixed count bounds the run, about 6.4 s of waiting at 32 ms, and gives the percentiles 200
// samples. Real time is reported because a sleeping wait uses little CPU time.
BENCHMARK(BM_WaitMilliseconds)->Arg(32)->Arg(1)->Iterations(200)->UseRealTime();

void BM_BusyWait(benchmark::State& state) { MeasureWait(state, BusyWait); }
BENCHMARK(BM_BusyWait)->Arg(32)->Iterations(100)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
