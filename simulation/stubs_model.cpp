// Placeholder until the module is written.
#include "simulation/model.h"
namespace sim {
ModelState model;
void SetModelConstants() {}
Evaluation ComputeBodies(bool) { return {}; }
void RotatePoint(double, double, double x, double y, double& ox, double& oy) { ox = x; oy = y; }
void SimulationStep() {}
}  // namespace sim
