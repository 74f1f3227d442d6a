// The idealised system's geometry, in one place: where the Earth, Jupiter and Jupiter's moons
// are, seen from the Earth, with the shadow's and the line of sight's angles of every moon.
// The drawing, the event search and the Earth-Jupiter distance all take their places from here.
#pragma once

#include <array>

namespace sim {

// A moon on a circular orbit about Jupiter, in the plane of the planets' circles.
struct MoonOrbit {
  double Omega = 0;            // radians per day; the moon is at angle Omega t about Jupiter
  double ShadowHalfAngle = 0;  // radians: Jupiter's shadow, and its disc, seen from the orbit
};

inline constexpr int kMaxMoons = 4;
// Io is the first moon of every list.
inline constexpr int kIo = 0;

// The circles: the Earth and Jupiter about the Sun at their rates, and Jupiter's moons.
struct Orbits {
  double OmegaEarth = 0, OmegaJupiter = 0;  // radians per day
  std::array<MoonOrbit, kMaxMoons> Moons{};
  int MoonCount = 0;
};

struct MoonGeometry {
  double angle = 0;       // about Jupiter, in the frame, not reduced
  double shadow = 0;      // from Jupiter's anti-Sun direction, not reduced (0: mid-eclipse)
  // Rates by the observed time, only from BodiesSeen: of `shadow`, and of `angle` less the
  // line of sight's direction.
  double shadowRate = 0, occultRate = 0;
};

struct Geometry {
  double t = 0;        // days: the Earth's time, when it sees the rest
  double emitted = 0;  // days: when the light seen at t left Jupiter and its moons
  double earthX = 0, earthY = 0;      // AU, at t, in the frame
  double jupiterAngle = 0;            // at emitted, in the frame (0 when it turns with Jupiter)
  double jupiterX = 0, jupiterY = 0;  // AU, at emitted, in the frame
  double sightX = 0, sightY = 0;      // AU: Jupiter at emitted less the Earth at t
  double sightLine = 0;               // the direction of that line of sight, -pi..pi
  double distance = 0;                // AU: the Earth and Jupiter both at t (BodiesSeen)
  std::array<MoonGeometry, kMaxMoons> moons{};
};

// The Earth at t, Jupiter and its moons at `emitted` (t itself for their true places). The frame
// is the Sun's, or with coRotating the one that turns with Jupiter, so Jupiter lies on the x axis.
Geometry BodiesAt(const Orbits& o, double t, double emitted, bool coRotating);
// What the Earth sees at t with the light speed c (AU per day): Jupiter and its moons where the
// light reaching it left them, t - distance(t) / c, with the rates; the Sun's frame.
Geometry BodiesSeen(const Orbits& o, double t, double c);

// An angle brought into -pi..pi by whole turns; exactly pi and -pi stay, and an angle that is
// no finite number gives NaN.
double ReduceAngle(double angle);

}  // namespace sim
