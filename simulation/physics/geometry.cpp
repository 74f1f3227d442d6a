#include "simulation/physics/geometry.h"

#include <cmath>
#include <numbers>

#include "simulation/physics/constants.h"

namespace sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Beyond this many turns the step-by-step reduction would take too long; such angles are
// first brought near zero exactly and then go through the same steps.
constexpr double kLoopLimit = kTwoPi * 65536;

// seen: the emitted time follows from the light speed c, with the rates; else `emitted` is given.
Geometry Evaluate(const Orbits& o, double t, double emitted, double c, bool coRotating, bool seen) {
  Geometry g;
  g.t = t;
  double thetaEarth = o.OmegaEarth * t;
  double nowX = 0, nowY = 0, dx = 0, dy = 0;
  if (seen) {
    g.earthX = std::cos(thetaEarth) * kEarthOrbit;
    g.earthY = std::sin(thetaEarth) * kEarthOrbit;
    const double jupiterNow = o.OmegaJupiter * t;
    nowX = std::cos(jupiterNow) * kJupiterOrbit;
    nowY = std::sin(jupiterNow) * kJupiterOrbit;
    dx = nowX - g.earthX;
    dy = nowY - g.earthY;
    g.distance = std::sqrt(dx * dx + dy * dy);
    emitted = t - g.distance / c;
  }
  g.emitted = emitted;
  double jupiterAngle = o.OmegaJupiter * emitted;
  for (int i = 0; i < o.MoonCount; ++i) {
    MoonGeometry& m = g.moons[i];
    m.angle = o.Moons[i].Omega * emitted;
    m.shadow = m.angle - jupiterAngle;
  }
  if (coRotating) {
    thetaEarth -= jupiterAngle;
    for (int i = 0; i < o.MoonCount; ++i) g.moons[i].angle -= jupiterAngle;
    jupiterAngle = 0;
  }
  if (!seen) {
    g.earthX = std::cos(thetaEarth) * kEarthOrbit;
    g.earthY = std::sin(thetaEarth) * kEarthOrbit;
  }
  g.jupiterAngle = jupiterAngle;
  g.jupiterX = std::cos(jupiterAngle) * kJupiterOrbit;
  g.jupiterY = std::sin(jupiterAngle) * kJupiterOrbit;
  g.sightX = g.jupiterX - g.earthX;
  g.sightY = g.jupiterY - g.earthY;
  g.sightLine = std::atan2(g.sightY, g.sightX);
  if (!seen) {
    if (emitted == t) g.distance = std::sqrt(g.sightX * g.sightX + g.sightY * g.sightY);
    return g;
  }

  // Rates, for the turns of the perceived motion (where the Earth recedes faster than light).
  const double earthVX = -o.OmegaEarth * g.earthY, earthVY = o.OmegaEarth * g.earthX;
  const double distanceRate =
      (dx * (-o.OmegaJupiter * nowY - earthVX) + dy * (o.OmegaJupiter * nowX - earthVY)) / g.distance;
  const double emittedRate = 1 - distanceRate / c;
  const double thenRate = o.OmegaJupiter * emittedRate;
  const double svx = -thenRate * g.jupiterY - earthVX, svy = thenRate * g.jupiterX - earthVY;
  const double sightRate =
      (g.sightX * svy - g.sightY * svx) / (g.sightX * g.sightX + g.sightY * g.sightY);
  for (int i = 0; i < o.MoonCount; ++i) {
    MoonGeometry& m = g.moons[i];
    m.shadowRate = (o.Moons[i].Omega - o.OmegaJupiter) * emittedRate;
    m.occultRate = o.Moons[i].Omega * emittedRate - sightRate;
  }
  return g;
}

}  // namespace

Geometry BodiesAt(const Orbits& o, double t, double emitted, bool coRotating) {
  return Evaluate(o, t, emitted, 0, coRotating, false);
}

Geometry BodiesSeen(const Orbits& o, double t, double c) { return Evaluate(o, t, 0, c, false, true); }

double ReduceAngle(double s) {
  if (!std::isfinite(s)) return std::isnan(s) ? s : std::nan("");
  if (std::fabs(s) > kLoopLimit) s = std::remainder(s, kTwoPi);
  if (s > 0) {
    while (s > kPi) s -= kTwoPi;
  } else {
    while (s < -kPi) s += kTwoPi;
  }
  return s;
}

}  // namespace sim
