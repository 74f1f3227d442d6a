// The picture: the fixed frame of a run, the moving bodies, the telescope rows.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/drawing/surface.h"
#include "simulation/physics/model.h"
#include "base/translate.h"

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
  // The real sky's orbits of the Earth and Jupiter, drawn under the bodies (inertial view).
  std::vector<ScreenPoint> SkyOrbits[2];
};

// What the fixed frame of a run shows.
struct FrameView {
  bool CoRotating = false, ShowTrue = true, ShowPerceived = true;
  std::string FactorText;  // after " cSim = c/"
};

// The geometry the frame lays down for the run: where the model's world meets the screen.
struct FrameGeometry {
  double IoOrbitRadius = 0;  // Io's orbit in world units: 47 pixels on the screen
  WorldPoint ShadowWorld[4];
  ScreenPoint ShadowScreen[4];
  // Co-rotating: Jupiter stands still on the x axis.
  bool JupiterFixed = false;
  double JupiterX = 0, JupiterY = 0;
  ScreenPoint JupiterScreen;
};

// A world point on the surface, through its viewport and world window.
ScreenPoint ToScreen(const kernel::Surface& s, double x, double y);

void ClearToBlack(kernel::Surface& s);
// Sets the viewport and world window, clears the screen, draws the legend, the speed line
// and the row labels, and returns the frame's geometry.
FrameGeometry DrawFrame(kernel::Surface& s, SceneState& scene, const FrameView& view);
void ShowVelocityRatio(kernel::Surface& s, double ratio);
// The real sky: the step's date and time (UT) under the key legend.
void ShowSkyTime(kernel::Surface& s, const SceneState& scene, const std::string& text);
// Moves the bodies from their last places to the model's.
void UpdateScene(kernel::Surface& s, SceneState& scene, const ModelState& m);
void DrawTelescopeStrip(kernel::Surface& s, const SceneState& scene, const ModelState& m,
                        int rowOffset, int prevScale, int scale, bool prevVisible, bool visible,
                        int& ioX, double occultAngle);

// The key legend, one text per line; the colons line up in a fixed-width font.
inline constexpr std::array<std::string_view, 5> kLegendLines = {
    // TRANSLATORS: the five legend lines are drawn in a fixed-width font: keep the colons in
    // the tenth column, so they line up.
    kernel::TrLater("\"<-\",\"->\": langsamer, schneller"),
    kernel::TrLater("  \"^\",\"v\": mehr, weniger Io-Stellungen"),
    kernel::TrLater("  \"+\",\"-\": Zeitablaufrichtung"),
    kernel::TrLater("      \"e\": Einzelschritt an/aus"),
    kernel::TrLater("    \"Esc\": Abbruch"),
};
// The labels of the two telescope rows, equally long so their ends line up.
// TRANSLATORS: the two row labels are drawn in a fixed-width font; pad them with leading blanks
// to the same length, so their ends line up.
inline constexpr std::string_view kTrueRowLabel = kernel::TrLater("        wahre Io-Stellung");
inline constexpr std::string_view kPerceivedRowLabel = kernel::TrLater("wahrgenommene Io-Stellung");

// The velocity ratio line as ShowVelocityRatio writes it. A ratio that is not a finite
// number gives a dashed placeholder instead of a number.
std::string VelocityRatioText(double ratio);
// Screen x at which the two row labels start (right of Io's farthest place in a row).
int RowLabelX(const kernel::Surface& s, const SceneState& scene, double ioOrbitRadius);

}  // namespace sim
