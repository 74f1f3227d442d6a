// Any bytes as the parameter file named on the command line: the program takes it, or
// reports one error and asks its questions; either way the run starts and makes steps with
// finite numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/run_support.h"
#include "kernel/backend/backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/simulation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzrun;
  static Folders folders;
  static const std::string kFileName = "Io.par";
  WriteBytes(folders.exeDir / kFileName, data, size);

  FuzzBackend backend(64, 48);
  // When the file answers everything, the answers below wait for a dialog that never comes;
  // the run then ends after a few steps.
  SetUpShortRun(backend, folders);
  backend.quitDelayMicros = 40'000;  // a step or two
  // Answers that hold whatever defaults the file left behind (a factor such as "0" among them).
  // Virtual time costs ticks: the answers come a few milliseconds apart.
  const std::int64_t t = kernel::HeadlessBackend::kStartMicros + 5'000;
  backend.PushText("2", kernel::WindowId::Dialog, t);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t);
  backend.PushText("n", kernel::WindowId::Dialog, t + 5'000);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + 5'000);
  backend.PushText("j", kernel::WindowId::Dialog, t + 10'000);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, t + 10'000);

  static CanvasStorage storage;
  kernel::Kernel kernel;
  storage.HandTo(kernel);
  sim::Simulation simulation;
  sim::RunProgram(simulation, kernel, backend, {kFileName});
  storage.TakeFrom(kernel);

  Check(kernel.Started);
  Check(!backend.timedOut);
  // Either the file answered (no message, no question) or one message and the questions.
  if (backend.errors.empty()) {
    Check(backend.dialogShows == 0);
  } else {
    Check(backend.errors.size() == 1 && !backend.errors[0].empty());
    Check(backend.dialogShows > 0 && backend.Pending() == 0);
  }
  CheckModelAfterRun(simulation);
  return 0;
}
