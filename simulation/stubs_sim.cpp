// Placeholder until the modules are written.
#include "simulation/model.h"
#include "simulation/runcontrol.h"
#include "simulation/scene.h"
#include "simulation/setup.h"
namespace sim {
// Defines in one file the names the three other stub files spread out, so linking it beside them
// would define each symbol twice. RotatePoint passes x and y through unturned, ComputeBodies
// returns a value-initialised Evaluation, and RunProgram returns 0 without touching the backend.
ModelState model;
void SetModelConstants() {}
Evaluation ComputeBodies(bool) { return {}; }
void RotatePoint(double, double, double x, double y, double& ox, double& oy) { ox = x; oy = y; }
void SimulationStep() {}
SceneState scene;
void ClearToBlack() {}
void DrawFrame() {}
void ShowVelocityRatio(double) {}
void UpdateScene() {}
void DrawTelescopeStrip(int, int, int, bool, bool, int&, double) {}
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
int RunProgram(kernel::Backend&, const std::vector<std::string>&) { return 0; }
}  // namespace sim
