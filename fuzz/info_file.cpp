// Any bytes as "Io.inf" in the working folder: the text goes under the questions, the
// questions are answered, and the run starts and makes steps with finite numbers.
#include <cstddef>
#include <cstdint>

#include "fuzz/run_support.h"
#include "kernel/backend/backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/simulation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzrun;
  static Folders folders;
  WriteBytes(folders.workDir / "Io.inf", data, size);

  FuzzBackend backend(64, 48);
  SetUpShortRun(backend, folders);
  backend.quitDelayMicros = 40'000;  // a step or two
  // Virtual time costs ticks: the answers come a few milliseconds apart.
  const std::int64_t t = kernel::HeadlessBackend::kStartMicros + 5'000;
  for (int i = 0; i < 3; ++i)
    backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + i * 5'000);

  static CanvasStorage storage;
  kernel::Kernel kernel;
  storage.HandTo(kernel);
  sim::Simulation simulation;
  sim::RunProgram(simulation, kernel, backend, {});
  storage.TakeFrom(kernel);

  Check(kernel.Started);
  Check(!backend.timedOut && !backend.stalled && backend.Pending() == 0);
  // Every byte is text: nothing to report.
  Check(backend.errors.empty());
  Check(simulation.model.SimTime > 0);
  CheckModelAfterRun(simulation);
  return 0;
}
