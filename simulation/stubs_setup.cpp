// Placeholder until the module is written.
#include "simulation/runcontrol.h"
#include "simulation/setup.h"
#include "kernel/fenstergraf.h"
namespace sim {
// Each object the module headers declare extern gets its single definition here. RunProgram hands
// RunApplication two empty procedures, and SnapshotFileName returns the base name without the
// number.
RunState run;
void RunStep() {}
void PauseOn() {}
void PauseOff() {}
std::string SnapshotFileName(const std::string& b, std::int32_t) { return b; }
SetupState setup;
void StartRun() {}
void InitProgram() {}
void ReadParameterFile() {}
void ShowInfoFile() {}
int RunProgram(kernel::Backend& b, const std::vector<std::string>&) {
  return kernel::RunApplication(b, [] {}, [] {});
}
}  // namespace sim
