#include "simulation/physics/model.h"

#include <climits>
#include <cmath>
#include <numbers>

#include "base/numbers.h"

namespace sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Beyond this many turns the step-by-step reduction would take too long; such angles are
// first brought near zero exactly and then go through the same steps.
constexpr double kLoopLimit = kTwoPi * 65536;

// Into -pi..pi by whole turns; exactly pi and -pi stay. An angle that is no finite number
// cannot be reduced and stays as it is (NaN fails every comparison that uses it).
double Normalise(double s) {
  if (!std::isfinite(s)) return std::isnan(s) ? s : std::nan("");
  if (std::fabs(s) > kLoopLimit) s = std::remainder(s, kTwoPi);
  if (s > 0) {
    while (s > kPi) s -= kTwoPi;
  } else {
    while (s < -kPi) s += kTwoPi;
  }
  return s;
}

// Nearest integer, halves to even; a distance that is no number gives no disc.
int ScaleFor(double distance) {
  const double r = kernel::RoundHalfEven(41.6 / distance);
  if (!std::isfinite(r) || r < 0) return 0;
  return r >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(r);
}

}  // namespace

ModelConstants StandardConstants() {
  ModelConstants c;
  c.OmegaEarth = 0.017202423838958484;
  c.OmegaJupiter = 0.0014467976315356169;
  c.OmegaIo = 3.549822207446094;
  c.ShadowHalfAngle = kernel::ArcSin(0.1692047377326565);
  return c;
}

void SetModelConstants(ModelState& m) { static_cast<ModelConstants&>(m) = StandardConstants(); }

void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY) {
  outX = cosine * x - sine * y;
  outY = sine * x + cosine * y;
}

Evaluation ComputeBodies(const ModelState& m, bool perceived) {
  if (m.Sky) return ComputeSkyBodies(m, perceived);
  Evaluation e;
  double thetaEarth = m.OmegaEarth * m.SimTime;
  const double t = perceived ? m.SimTime - m.LightDelay : m.SimTime;
  e.JupiterAngle = m.OmegaJupiter * t;
  double thetaIo = m.OmegaIo * t;

  const double s = Normalise(thetaIo - e.JupiterAngle);
  e.InShadow = std::fabs(s) < m.ShadowHalfAngle;

  if (m.CoRotating) {
    thetaEarth -= e.JupiterAngle;
    thetaIo -= e.JupiterAngle;
    e.JupiterAngle = 0;
  }

  e.EarthX = std::cos(thetaEarth) * 1.0;
  e.EarthY = std::sin(thetaEarth) * 1.0;
  e.JupiterX = std::cos(e.JupiterAngle) * 5.2;
  e.JupiterY = std::sin(e.JupiterAngle) * 5.2;
  e.IoX = std::cos(thetaIo) * m.IoOrbitRadius + e.JupiterX;
  e.IoY = std::sin(thetaIo) * m.IoOrbitRadius + e.JupiterY;

  const double dx = e.JupiterX - e.EarthX;
  const double dy = e.JupiterY - e.EarthY;
  e.Distance = std::sqrt(dx * dx + dy * dy);
  e.DiscScale = ScaleFor(e.Distance);

  const double sight = kernel::ArcTan2(dy, dx);
  e.OccultAngle = Normalise(thetaIo - sight);
  e.Visible = std::fabs(e.OccultAngle) > m.ShadowHalfAngle && !e.InShadow;

  e.LightDelay = e.Distance / m.LightSpeed;
  if (!perceived && !m.FirstStep) e.RelVelocity = (e.Distance - m.PrevDistance) / m.TimeStep;
  return e;
}

void ApplyEvaluation(ModelState& m, const Evaluation& e, bool perceived) {
  m.EarthX = e.EarthX;
  m.EarthY = e.EarthY;
  m.JupiterX = e.JupiterX;
  m.JupiterY = e.JupiterY;
  m.IoX = e.IoX;
  m.IoY = e.IoY;
  m.LightDelay = e.LightDelay;
  if (!perceived) m.PrevDistance = e.Distance;
}

}  // namespace sim
