// The orbit and light-time model: the bodies' places as pure functions of the parameters and
// the time.
#pragma once

#include <array>

#include "simulation/physics/constants.h"
#include "simulation/physics/geometry.h"

namespace sim {

struct WorldPoint {
  double x = 0, y = 0;
};

// The model's fixed rates and moons.
struct ModelConstants : Orbits {
  // The real sky (simulation/physics/sky.h) instead of the circles: time 0 is Julian day
  // SkyEpoch (TT), and the light speed is the real one divided by the factor.
  bool Sky = false;
  double SkyEpoch = 0;
};

// The parameters of a run and its time.
struct ModelState : ModelConstants {
  // the provisional values hold until set-up and the frame set them
  double SimTime = 0;
  double TimeStep = 0.1;
  int Direction = 1;
  double LightSpeed = kLightSpeedC;
  bool CoRotating = false, TelescopeOnly = false, ShowTrue = true, ShowPerceived = true;
  bool FirstStep = true;
  // Carried from one evaluation to the next: the light's delay of the last one, and the
  // distance of the last true one, which the next step's velocity is measured from.
  double LightDelay = 0;
  double PrevDistance = 0;
};

// A moon at one moment, as the view shows it.
struct MoonSeen {
  double Angle = 0;  // about Jupiter, in the frame of the view, not reduced
  bool InShadow = false;
  bool Visible = false;      // neither in the shadow nor behind Jupiter's disc
  double OccultAngle = 0;    // from the line of sight, -pi..pi
};

// The bodies at one moment, in the frame of the view (co-rotating: Jupiter on the x axis).
struct Evaluation {
  double JupiterAngle = 0;
  double Distance = 0;
  int DiscScale = 0;
  double RelVelocity = 0;
  double EarthX = 0, EarthY = 0, JupiterX = 0, JupiterY = 0;
  double LightDelay = 0;  // Distance / LightSpeed
  int MoonCount = 0;
  std::array<MoonSeen, kMaxMoons> Moons{};
};

// The one-time constants: the rates of the Earth and Jupiter, and the moons.
ModelConstants StandardConstants();
// Assigns them to the model.
void SetModelConstants(ModelState& m);

// The bodies at m.SimTime; perceived: Jupiter and its moons as the light now reaching the
// Earth left them, m.LightDelay earlier. Reads the model, changes nothing.
Evaluation ComputeBodies(const ModelState& m, bool perceived);
// The same for the real sky (simulation/physics/sky.cpp); ComputeBodies calls it for m.Sky.
Evaluation ComputeSkyBodies(const ModelState& m, bool perceived);
// Takes an evaluation into the model: the light delay and, for the true places, the distance
// the next step's velocity is measured from.
void ApplyEvaluation(ModelState& m, const Evaluation& e, bool perceived);

// The disc scale of Jupiter in a telescope row at `distance` AU: nearest integer, halves to
// even; a distance that is no number gives no disc.
int DiscScaleAt(double distance);

void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY);

}  // namespace sim
