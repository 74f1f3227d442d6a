// Any bytes as "Io.inf" in the working folder: the text goes under the questions, the
// questions are answered, and the run starts and makes steps with finite numbers.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/backend.h"
#include "kernel/fenstergraf.h"
#include "kernel/headless_backend.h"
#include "simulation/model.h"
#include "simulation/setup.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNotANumber = 2147483647;  // what a NaN becomes on its way to the screen

fs::path MakeTempDir(const char* tag) {
  std::string pattern = (fs::temp_directory_path() / tag).string() + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// The program's folder and the working folder that holds "Io.inf", made once.
struct Folders {
  fs::path exeDir = MakeTempDir("io_fuzz_exe");
  fs::path workDir = MakeTempDir("io_fuzz_work");
  Folders() { fs::current_path(workDir); }
  ~Folders() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(exeDir, ec);
    fs::remove_all(workDir, ec);
  }
};

bool Finite(double v) { return std::isfinite(v); }
bool OnScreen(const sim::ScreenPoint& p) { return p.x != kNotANumber && p.y != kNotANumber; }

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folders folders;
  {
    std::ofstream out(folders.workDir / "Io.inf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }

  kernel::HeadlessBackend backend(400, 300);
  backend.exePath = (folders.exeDir / "Io").string();
  backend.timeLimitMicros = 2'000'000;
  backend.stallLimitMicros = 300'000;
  backend.quitDelayMicros = 200'000;
  const std::int64_t t = kernel::HeadlessBackend::kStartMicros + 50'000;
  for (int i = 0; i < 3; ++i)
    backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + i * 50'000);

  sim::RunProgram(backend, {});

  const auto& m = sim::model;
  Check(kernel::kernelState.Started);
  Check(!backend.timedOut && !backend.stalled && backend.Pending() == 0);
  // Every byte is text: nothing to report.
  Check(backend.errors.empty());
  Check(m.SimTime > 0);
  Check(Finite(m.EarthX) && Finite(m.EarthY) && Finite(m.JupiterX) && Finite(m.JupiterY));
  Check(Finite(m.IoX) && Finite(m.IoY) && Finite(m.LightDelay));
  Check(OnScreen(m.EarthScreen) && OnScreen(m.IoScreen) && OnScreen(m.JupiterScreen));
  return 0;
}
