/*
 * Turns the places from BodiesAt into what the view shows: distance, disc scale, light delay and
 * which moons are hidden. ComputeBodies only reads the state; ApplyEvaluation stores the delay and
 * the true distance that later calls start from, so leaving it out makes them work with old
 * values. A state with Sky set goes to ComputeSkyBodies instead.
 */
#include "simulation/physics/model.h"

#include <climits>
#include <cmath>

#include "base/numbers.h"

namespace sim {

namespace {

// The moons of the model, each by its mean motion and its orbit in Jupiter radii.
struct MoonTable {
  double omega, orbitInJupiterRadii;
};
constexpr MoonTable kMoons[] = {{kOmegaIo, kIoOrbitInJupiterRadii}};
static_assert(std::size(kMoons) <= kMaxMoons);

}  // namespace

int DiscScaleAt(double distance) {
  const double r = kernel::RoundHalfEven(kTelescopeDiscScale / distance);
  // A distance of zero gives infinity and so no disc; the cap below keeps the cast to int in
  // range.
  if (!std::isfinite(r) || r < 0) return 0;
  return r >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(r);
}

ModelConstants StandardConstants() {
  ModelConstants c;
  c.OmegaEarth = kOmegaEarth;
  c.OmegaJupiter = kOmegaJupiter;
  for (const MoonTable& moon : kMoons)
    c.Moons[c.MoonCount++] = {moon.omega, kernel::ArcSin(1 / moon.orbitInJupiterRadii)};
  return c;
}

void SetModelConstants(ModelState& m) { static_cast<ModelConstants&>(m) = StandardConstants(); }

void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY) {
  outX = cosine * x - sine * y;
  outY = sine * x + cosine * y;
}

Evaluation ComputeBodies(const ModelState& m, bool perceived) {
  if (m.Sky) return ComputeSkyBodies(m, perceived);
  const double emitted = perceived ? m.SimTime - m.LightDelay : m.SimTime;
  const Geometry g = BodiesAt(m, m.SimTime, emitted, m.CoRotating);
  Evaluation e;
  e.JupiterAngle = g.jupiterAngle;
  e.EarthX = g.earthX;
  e.EarthY = g.earthY;
  e.JupiterX = g.jupiterX;
  e.JupiterY = g.jupiterY;
  e.Distance = std::sqrt(g.sightX * g.sightX + g.sightY * g.sightY);
  e.DiscScale = DiscScaleAt(e.Distance);
  e.MoonCount = m.MoonCount;
  for (int i = 0; i < m.MoonCount; ++i) {
    const double halfAngle = m.Moons[i].ShadowHalfAngle;
    MoonSeen& moon = e.Moons[i];
    moon.Angle = g.moons[i].angle;
    // The shadow angle is not reduced, so whole turns come off first: 6.2 becomes about -0.083,
    // inside a half-angle of 0.17.
    moon.InShadow = std::fabs(ReduceAngle(g.moons[i].shadow)) < halfAngle;
    moon.OccultAngle = ReduceAngle(moon.Angle - g.sightLine);
    // Near 0 the moon is behind Jupiter; near pi it passes in front, which hides nothing.
    moon.Visible = std::fabs(moon.OccultAngle) > halfAngle && !moon.InShadow;
  }
  e.LightDelay = e.Distance / m.LightSpeed;
  if (!perceived && !m.FirstStep) e.RelVelocity = (e.Distance - m.PrevDistance) / m.TimeStep;
  return e;
}

void ApplyEvaluation(ModelState& m, const Evaluation& e, bool perceived) {
  m.LightDelay = e.LightDelay;
  if (!perceived) m.PrevDistance = e.Distance;
}

}  // namespace sim
