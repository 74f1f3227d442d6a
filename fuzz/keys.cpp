// Any bytes as keys pressed during a run of the sample set-up: every key of a run, new runs
// with their questions, resizes of the window. The program never breaks off, and whatever it
// did, its numbers stay finite.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/run_support.h"
#include "kernel/backend/backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/simulation.h"

namespace {

// The sample's answers: factor 1000, inertial view, 10 steps a day.
constexpr char kParameters[] = "Io\nfuzz\n1000\nn\nj\nj\nn\n10\n";

// Films are numbered on until a free name is found: left behind, they would pile up.
void RemoveFilms(const fuzzrun::fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fuzzrun::fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind("IoFilm", 0) == 0)
      fuzzrun::fs::remove(entry.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzrun;
  static Folders folders;
  static const bool written = [] {
    WriteBytes(folders.exeDir / "Io.par", reinterpret_cast<const std::uint8_t*>(kParameters),
               sizeof kParameters - 1);
    return true;
  }();
  (void)written;
  if (size > 64) size = 64;  // a few dozen keys reach every state; more only take longer

  FuzzBackend backend(64, 48);
  SetUpShortRun(backend, folders);
  backend.quitDelayMicros = 50'000;
  using kernel::WindowId;
  static constexpr int kKeys[] = {kernel::kVkLeft, kernel::kVkRight, kernel::kVkUp,
                                  kernel::kVkDown};
  static constexpr char kChars[] = {'+', '-', 'e', 'p', 's', 'a', 'm', 'x'};
  bool filmed = false;  // only `a` starts a film
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    // The high bits: how long the user waits before the key.
    backend.PushPause((b >> 5) * 10'000);
    const int code = b & 15;
    if (code < 4) {
      backend.PushKey(kKeys[code]);
    } else if (code < 12) {
      const char c = kChars[code - 4];
      filmed = filmed || c == 'a';
      if (c >= 'a' && c <= 'z') backend.PushKey(c - 'a' + 'A');
      backend.PushText(std::string(1, c));
    } else if (code < 14) {
      // A new run: the questions come back and are answered with what they offer.
      backend.PushKey(kernel::kVkEscape);
      for (int q = 0; q < 3; ++q) backend.PushKey(kernel::kVkReturn, 0, WindowId::Dialog);
    } else {
      backend.PushResize(32 + ((b >> 4) & 1) * 200 + (b >> 5) * 16, 24 + (b >> 5) * 12);
    }
  }

  static CanvasStorage storage;
  kernel::Kernel kernel;
  storage.HandTo(kernel);
  sim::Simulation simulation;
  sim::RunProgram(simulation, kernel, backend, {"Io.par"});
  storage.TakeFrom(kernel);
  if (filmed) RemoveFilms(folders.workDir);

  // No check of the time limit: "<-" doubles the frame delay, so a few of them outlast any
  // limit; the run then ends as a quit request ends it.
  Check(kernel.Started);
  // The sample answers every question of the first run: nothing to report.
  Check(backend.errors.empty());
  const sim::ModelState& m = simulation.model;
  const auto finite = [](double v) { return std::isfinite(v); };
  Check(finite(m.SimTime) && finite(m.TimeStep) && m.TimeStep != 0);
  const sim::Evaluation e = sim::ComputeBodies(m, false);
  Check(finite(e.EarthX) && finite(e.Moons[sim::kIo].Angle) && finite(m.LightDelay));
  return 0;
}
