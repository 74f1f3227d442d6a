// What the whole-program fuzz targets share: folders made once per process, a headless
// backend for one short run, and the checks on the model a run leaves behind.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/backend/headless_backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/physics/model.h"
#include "simulation/run/simulation.h"

namespace fuzzrun {

namespace fs = std::filesystem;

constexpr int kNotANumber = 2147483647;  // what a NaN becomes on its way to the screen

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// In memory where there is such a folder: every run writes its input file anew, and on a
// disk the open and truncate cost more than the run.
inline fs::path MakeTempDir(const char* tag) {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  const fs::path base = ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path(ec);
  std::string pattern = (base / tag).string() + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// The program's folder and its working folder (the current one), made once.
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

inline void WriteBytes(const fs::path& p, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// The headless backend without its copy of what the window shows: no check reads it, and
// copying every present would cost more than the run.
class FuzzBackend : public kernel::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void PresentMain(const kernel::Canvas&, kernel::Rect) override {}
  void PresentMainRects(const kernel::Canvas&, const std::vector<kernel::Rect>&) override {}
  void PresentDialog(const kernel::Canvas&) override {}
  // A real sleep returns some tens of microseconds late: the last quarter millisecond of a
  // frame's wait then takes a few polls of the clock, not one per virtual microsecond.
  void SleepMicros(std::int64_t us) override {
    HeadlessBackend::SleepMicros(std::max<std::int64_t>(us, kSleepSlackMicros));
  }
  static constexpr std::int64_t kSleepSlackMicros = 50;
};

// The pixel storage of the window and of the dialog, handed from one run to the next: a
// canvas no larger than one before it then takes no fresh memory (a dialog's quarter
// megabyte is mapped and cleared page by page). Handed to canvases of 0 x 0, whose first
// Resize fills every pixel it gives: every run still fills each pixel before it shows one.
class CanvasStorage {
 public:
  void HandTo(kernel::Kernel& k) {
    Give(window_, k.surface.canvas);
    Give(dialog_, k.dialog.canvas);
  }
  void TakeFrom(kernel::Kernel& k) {
    window_ = std::move(k.surface.canvas.pixels);
    dialog_ = std::move(k.dialog.canvas.pixels);
  }

 private:
  static void Give(std::vector<kernel::Color>& from, kernel::Canvas& to) { to.pixels = std::move(from); }
  std::vector<kernel::Color> window_, dialog_;
};

// A small screen and a short run keep one input well under a millisecond.
inline void SetUpShortRun(kernel::HeadlessBackend& backend, const Folders& folders) {
  backend.exePath = (folders.exeDir / "Io").string();
  backend.timeLimitMicros = 2'000'000;
  backend.stallLimitMicros = 40'000;
}

// The run made steps and left finite numbers and no NaN pixel.
inline void CheckModelAfterRun(const sim::Simulation& s) {
  const sim::ModelState& m = s.model;
  const sim::SceneState& scene = s.scene;
  const sim::Evaluation e = sim::ComputeBodies(m, false);
  const auto finite = [](double v) { return std::isfinite(v); };
  const auto onScreen = [](const sim::ScreenPoint& p) {
    return p.x != kNotANumber && p.y != kNotANumber;
  };
  Check(m.SimTime != 0);
  Check(finite(m.SimTime) && finite(m.TimeStep) && m.TimeStep != 0);
  Check(finite(m.LightSpeed) && m.LightSpeed != 0);
  Check(finite(e.EarthX) && finite(e.EarthY) && finite(e.JupiterX) && finite(e.JupiterY));
  Check(finite(e.Moons[sim::kIo].Angle) && finite(m.LightDelay) && finite(m.PrevDistance));
  Check(onScreen(scene.EarthScreen) && onScreen(scene.IoScreen) && onScreen(scene.JupiterScreen));
  for (const auto& p : scene.ShadowScreen) Check(onScreen(p));
}

}  // namespace fuzzrun
