// The picture: the fixed frame of a run, the moving bodies, the telescope rows.
#pragma once

#include "simulation/model.h"

namespace sim {

struct SceneState {
  int Background = 0, IoColor = 15, ShadowColor = 8;
  ScreenPoint SunScreen;
  int JupiterPixels = 0;
  double JupiterRadius = 0;
  ScreenPoint PrevEarthScreen, PrevJupiterScreen, PrevIoScreen;
  ScreenPoint PrevShadowScreen[4];
  bool PrevInShadowTrue = false;
  int TelescopeIoXTrue = 0, TelescopeIoXPerceived = 0;
  bool PrevVisibleTrue = false, PrevVisiblePerceived = false;
  int PrevDiscScaleTrue = 0, PrevDiscScalePerceived = 0;
};

extern SceneState scene;

void ClearToBlack();
void DrawFrame();
void ShowVelocityRatio(double ratio);
void UpdateScene();
void DrawTelescopeStrip(int rowOffset, int prevScale, int scale, bool prevVisible, bool visible,
                        int& ioX, double occultAngle);

}  // namespace sim
