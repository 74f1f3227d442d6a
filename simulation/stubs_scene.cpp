// Placeholder until the module is written.
#include "simulation/scene.h"
namespace sim {
SceneState scene;
void ClearToBlack() {}
void DrawFrame() {}
void ShowVelocityRatio(double) {}
void UpdateScene() {}
void DrawTelescopeStrip(int, int, int, bool, bool, int&, double) {}
}  // namespace sim
