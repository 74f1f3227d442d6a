#include "simulation/physics/model.h"

#include <climits>
#include <cmath>
#include <numbers>

#include "kernel/drawing/world.h"
#include "simulation/run/runcontrol.h"
#include "simulation/presentation/scene.h"

namespace sim {

ModelState model;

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

void SetModelConstants() {
  model.OmegaEarth = 0.017202423838958484;
  model.OmegaJupiter = 0.0014467976315356169;
  model.OmegaIo = 3.549822207446094;
  model.ShadowHalfAngle = kernel::ArcSin(0.1692047377326565);
}

void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY) {
  outX = cosine * x - sine * y;
  outY = sine * x + cosine * y;
}

Evaluation ComputeBodies(bool perceived) {
  ModelState& m = model;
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

  m.EarthX = std::cos(thetaEarth) * 1.0;
  m.EarthY = std::sin(thetaEarth) * 1.0;
  m.JupiterX = std::cos(e.JupiterAngle) * 5.2;
  m.JupiterY = std::sin(e.JupiterAngle) * 5.2;
  m.IoX = std::cos(thetaIo) * m.IoOrbitRadius + m.JupiterX;
  m.IoY = std::sin(thetaIo) * m.IoOrbitRadius + m.JupiterY;

  const double dx = m.JupiterX - m.EarthX;
  const double dy = m.JupiterY - m.EarthY;
  e.Distance = std::sqrt(dx * dx + dy * dy);
  e.DiscScale = ScaleFor(e.Distance);

  const double sight = kernel::ArcTan2(dy, dx);
  e.OccultAngle = Normalise(thetaIo - sight);
  e.Visible = std::fabs(e.OccultAngle) > m.ShadowHalfAngle && !e.InShadow;

  m.LightDelay = e.Distance / m.LightSpeed;
  if (!perceived && !m.FirstStep) e.RelVelocity = (e.Distance - m.PrevDistance) / m.TimeStep;
  if (!perceived) m.PrevDistance = e.Distance;
  return e;
}

void SimulationStep() {
  ModelState& m = model;
  const Evaluation real = ComputeBodies(false);
  m.InShadowTrue = real.InShadow;
  m.VisibleTrue = real.Visible;

  if (!m.FirstStep) ShowVelocityRatio(real.RelVelocity / m.LightSpeed);

  m.EarthScreen = {kernel::WorldToScreenX(m.EarthX), kernel::WorldToScreenY(m.EarthY)};
  m.IoScreen = {kernel::WorldToScreenX(m.IoX), kernel::WorldToScreenY(m.IoY)};

  if (!m.CoRotating) {
    m.JupiterScreen = {kernel::WorldToScreenX(m.JupiterX), kernel::WorldToScreenY(m.JupiterY)};
    const double sine = std::sin(real.JupiterAngle);
    const double cosine = std::cos(real.JupiterAngle);
    for (int i = 0; i < 4; ++i) {
      double x = 0, y = 0;
      RotatePoint(sine, cosine, m.ShadowWorld[i].x, m.ShadowWorld[i].y, x, y);
      m.ShadowScreen[i] = {kernel::WorldToScreenX(x), kernel::WorldToScreenY(y)};
    }
  }

  if (!m.TelescopeOnly) UpdateScene();

  if (m.ShowTrue) {
    DrawTelescopeStrip(0, scene.PrevDiscScaleTrue, real.DiscScale, scene.PrevVisibleTrue,
                       m.VisibleTrue, scene.TelescopeIoXTrue, real.OccultAngle);
    scene.PrevInShadowTrue = m.InShadowTrue;
    scene.PrevVisibleTrue = m.VisibleTrue;
    scene.PrevDiscScaleTrue = real.DiscScale;
  }

  // Overwrites the positions, so it comes after the scene is drawn.
  const Evaluation seen = ComputeBodies(true);
  m.InShadowPerceived = seen.InShadow;
  m.VisiblePerceived = seen.Visible;

  if (m.ShowPerceived) {
    DrawTelescopeStrip(64, scene.PrevDiscScalePerceived, seen.DiscScale,
                       scene.PrevVisiblePerceived, m.VisiblePerceived, scene.TelescopeIoXPerceived,
                       seen.OccultAngle);
    scene.PrevVisiblePerceived = m.VisiblePerceived;
    scene.PrevDiscScalePerceived = seen.DiscScale;
  }

  m.FirstStep = false;
  run.CurrentKey = 0;
  m.SimTime = m.Direction * m.TimeStep + m.SimTime;
}

}  // namespace sim
