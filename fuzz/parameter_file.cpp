// Any bytes as the parameter file named on the command line. The program either takes the
// first run from the file, asking nothing, or reports why it cannot and asks its questions;
// either way a run starts, makes steps, and every number of the model stays finite.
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

// The program's folder (holding the file) and an empty working folder, made once.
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
  static const std::string kFileName = "Io.par";
  {
    std::ofstream out(folders.exeDir / kFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }

  // A small screen and a short run keep one input at a few milliseconds.
  kernel::HeadlessBackend backend(400, 300);
  backend.exePath = (folders.exeDir / "Io").string();
  backend.timeLimitMicros = 2'000'000;
  // When the file answers everything, the answers below wait for a dialog that never comes;
  // the run then ends after a few steps.
  backend.stallLimitMicros = 300'000;
  backend.quitDelayMicros = 300'000;
  // Answers that hold whatever defaults the file left behind (a factor such as "0" among them).
  const std::int64_t t = kernel::HeadlessBackend::kStartMicros + 50'000;
  backend.PushText("2", kernel::WindowId::Dialog, t);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t);
  backend.PushText("n", kernel::WindowId::Dialog, t + 50'000);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + 50'000);
  backend.PushText("j", kernel::WindowId::Dialog, t + 100'000);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + 100'000);

  sim::RunProgram(backend, {kFileName});

  const auto& m = sim::model;
  Check(kernel::kernelState.Started);
  Check(!backend.timedOut);
  // Either the file answered (no message, no question) or one message and the questions.
  if (backend.errors.empty()) {
    Check(backend.dialogShows == 0);
  } else {
    Check(backend.errors.size() == 1 && !backend.errors[0].empty());
    Check(backend.dialogShows > 0 && backend.Pending() == 0);
  }
  Check(m.SimTime != 0);  // steps were made
  Check(Finite(m.SimTime) && Finite(m.TimeStep) && m.TimeStep != 0);
  Check(Finite(m.LightSpeed) && m.LightSpeed != 0);
  Check(Finite(m.EarthX) && Finite(m.EarthY) && Finite(m.JupiterX) && Finite(m.JupiterY));
  Check(Finite(m.IoX) && Finite(m.IoY) && Finite(m.LightDelay) && Finite(m.PrevDistance));
  Check(OnScreen(m.EarthScreen) && OnScreen(m.IoScreen) && OnScreen(m.JupiterScreen));
  for (const auto& p : m.ShadowScreen) Check(OnScreen(p));
  return 0;
}
