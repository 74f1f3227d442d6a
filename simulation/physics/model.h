// The orbit and light-time model and the simulation step.
#pragma once

namespace sim {

struct Evaluation {
  double JupiterAngle = 0;
  double Distance = 0;
  int DiscScale = 0;
  bool InShadow = false;
  bool Visible = false;
  double OccultAngle = 0;
  double RelVelocity = 0;
};

struct ScreenPoint {
  int x = 0, y = 0;
};
struct WorldPoint {
  double x = 0, y = 0;
};

struct ModelState {
  // constants (assigned by the one-time initialisation)
  double OmegaEarth = 0, OmegaJupiter = 0, OmegaIo = 0, ShadowHalfAngle = 0;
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

extern ModelState model;

// Assigns OmegaEarth, OmegaJupiter, OmegaIo and ShadowHalfAngle.
void SetModelConstants();
Evaluation ComputeBodies(bool perceived);
void RotatePoint(double sine, double cosine, double x, double y, double& outX, double& outY);
void SimulationStep();

}  // namespace sim
