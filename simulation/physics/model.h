// The orbit and light-time model: the bodies' places as pure functions of the parameters and
// the time.
#pragma once

namespace sim {

struct ScreenPoint {
  int x = 0, y = 0;
};
struct WorldPoint {
  double x = 0, y = 0;
};

// The model's fixed rates and the shadow's half angle.
struct ModelConstants {
  double OmegaEarth = 0, OmegaJupiter = 0, OmegaIo = 0, ShadowHalfAngle = 0;
  // The real sky (simulation/physics/sky.h) instead of the circles: time 0 is Julian day
  // SkyEpoch (TT), and the light speed is the real one divided by the factor.
  bool Sky = false;
  double SkyEpoch = 0;
};

struct ModelState : ModelConstants {
  // inputs; the provisional values hold until set-up and the frame set them
  double SimTime = 0;
  double TimeStep = 0.1;
  int Direction = 1;
  double LightSpeed = 172.8;
  bool CoRotating = false, TelescopeOnly = false, ShowTrue = true, ShowPerceived = true;
  double IoOrbitRadius = 0.3;
  WorldPoint ShadowWorld[4] = {{5.2, -0.04}, {5.6, -0.04}, {5.6, 0.04}, {5.2, 0.04}};
  bool FirstStep = true;
  // model state
  double EarthX = 0, EarthY = 0, JupiterX = 0, JupiterY = 0, IoX = 0, IoY = 0;
  double LightDelay = 0;
  double PrevDistance = 0;
  bool InShadowTrue = false, VisibleTrue = false;
  bool InShadowPerceived = false, VisiblePerceived = false;
  ScreenPoint EarthScreen, IoScreen, JupiterScreen;
  ScreenPoint ShadowScreen[4];
};

// The bodies at one moment, in the frame of the view (co-rotating: Jupiter on the x axis).
struct Evaluation {
  double JupiterAngle = 0;
  double Distance = 0;
  int DiscScale = 0;
  bool InShadow = false;
  bool Visible = false;
  double OccultAngle = 0;
  double RelVelocity = 0;
  double EarthX = 0, EarthY = 0, JupiterX = 0, JupiterY = 0, IoX = 0, IoY = 0;
  double LightDelay = 0;  // Distance / LightSpeed
};

// The one-time constants: the rates of the Earth, Jupiter and Io, the shadow's half angle.
ModelConstants StandardConstants();
// Assigns them to the model.
void SetModelConstants(ModelState& m);

// The bodies at m.SimTime; perceived: Jupiter and Io as the light now reaching the Earth
// left them, m.LightDelay earlier. Reads the model, changes nothing.
Evaluation ComputeBodies(const ModelState& m, bool perceived);
// The same for the real sky (simulation/physics/sky.cpp); ComputeBodies calls it for m.Sky.
Evaluation ComputeSkyBodies(const ModelState& m, bool perceived);
// Takes an evaluation into the model: the places, the light delay and, for the true
// places, the distance the next step's velocity is measured from.
void ApplyEvaluation(ModelState& m, const Evaluation& e, bool perceived);

void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY);

}  // namespace sim
