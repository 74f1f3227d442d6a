// The picture: the fixed frame of a run, the moving bodies, the telescope rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.h"
#include "kernel/drawing/surface.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/key_table.h"
#include "base/translate.h"

namespace sim {

struct ScreenPoint {
  int x = 0, y = 0;
};

// A text of the picture that moving shapes must leave whole: where it was drawn, how, and
// the cell it covers.
struct SceneText {
  int x = 0, y = 0;
  std::uint8_t alignV = 0;
  std::string text;
  int color = 0;
  kernel::Rect cell;
};

// What a step drew or erased in the scene and the telescope rows: a disc's box, a line or a
// quadrilateral.
struct SceneShape {
  enum class Kind { Box, Line, Quad } kind = Kind::Box;
  ScreenPoint p[4];
  kernel::Rect box;
};

struct SceneState {
  int Background = 0, IoColor = 15, ShadowColor = 8;
  // The layout of the frame: the size it was drawn for (a window of another size needs it
  // drawn anew), the bodies' sizes in the scene against those of a large screen, the
  // telescope rows' centre x and their centre lines (true, perceived), where the labels start
  // and which labels they are.
  int FrameWidth = 0, FrameHeight = 0;
  double BodyScale = 1;
  int RowX = 0;
  int RowY[2] = {0, 0};
  int LabelX = 0;
  bool ShortLabels = false;
  // The texts to keep whole (legend, speed line, row labels, the velocity ratio and the sky's
  // date once shown), and the shapes this step drew or erased.
  std::vector<SceneText> Texts;
  SceneText Ratio, SkyTime;
  std::vector<SceneShape> Touched;
  ScreenPoint SunScreen;
  int JupiterPixels = 0;
  double JupiterRadius = 0;
  // The frame's geometry of the run: Io's orbit in world units (kIoOrbitPixels on the screen),
  // and Jupiter's shadow before it is turned to where Jupiter is.
  double IoOrbitRadius = 0.3;
  WorldPoint ShadowWorld[4] = {{kJupiterOrbit, -0.04}, {kJupiterOrbit + 0.4, -0.04},
                               {kJupiterOrbit + 0.4, 0.04}, {kJupiterOrbit, 0.04}};
  // The bodies' places of this step, and whether the true Io is in the shadow.
  ScreenPoint EarthScreen, IoScreen, JupiterScreen;
  ScreenPoint ShadowScreen[4];
  bool InShadowTrue = false;
  // What the last step drew, for erasing it.
  ScreenPoint PrevEarthScreen, PrevJupiterScreen, PrevIoScreen;
  ScreenPoint PrevShadowScreen[4];
  bool PrevInShadowTrue = false;
  int TelescopeIoXTrue = 0, TelescopeIoXPerceived = 0;
  bool PrevVisibleTrue = false, PrevVisiblePerceived = false;
  int PrevDiscScaleTrue = 0, PrevDiscScalePerceived = 0;
  // The real sky's orbits of the Earth and Jupiter, drawn under the bodies (inertial view).
  std::vector<ScreenPoint> SkyOrbits[2];
  ShownParts Shown;  // switched by keys
};

// What the fixed frame of a run shows.
struct FrameView {
  bool CoRotating = false, ShowTrue = true, ShowPerceived = true;
  std::string FactorText;  // after " cSim = c/"
  bool Sky = false;        // a line for the date under the legend
};

// A world point on the surface, through its viewport and world window.
ScreenPoint ToScreen(const kernel::Surface& s, double x, double y);

void ClearToBlack(kernel::Surface& s);
// Sets the viewport and world window, clears the screen, draws the legend, the speed line
// and the row labels, and lays down the frame's geometry in the scene (Io's orbit, the
// shadow, Jupiter's place where it stands still).
void DrawFrame(kernel::Surface& s, SceneState& scene, const FrameView& view);
void ShowVelocityRatio(kernel::Surface& s, SceneState& scene, double ratio);
// The real sky: the step's date and time (UT) under the key legend.
void ShowSkyTime(kernel::Surface& s, SceneState& scene, const std::string& text);
// Draws again every text a shape of this step touched, and forgets the shapes.
void RestoreTexts(kernel::Surface& s, SceneState& scene);
// Places the bodies of the true evaluation on the screen (scene.EarthScreen ...), Jupiter and
// its shadow only where they move.
void PlaceBodies(const kernel::Surface& s, SceneState& scene, const ModelState& m,
                 const Evaluation& e);
// Moves the bodies from their last places to the scene's new ones.
void UpdateScene(kernel::Surface& s, SceneState& scene, const ModelState& m);
// One telescope row, `row` 0 the true one and 1 the perceived one above it.
void DrawTelescopeStrip(kernel::Surface& s, SceneState& scene, const ModelState& m, int row,
                        int prevScale, int scale, bool prevVisible, bool visible, int& ioX,
                        double occultAngle);

// The labels of the two telescope rows, equally long so their ends line up.
// TRANSLATORS: the two row labels are drawn in a fixed-width font; pad them with leading blanks
// to the same length, so their ends line up.
inline constexpr std::string_view kTrueRowLabel = kernel::TrLater("        wahre Io-Stellung");
inline constexpr std::string_view kPerceivedRowLabel = kernel::TrLater("wahrgenommene Io-Stellung");
// The same, short, for a narrow screen.
// TRANSLATORS: as the labels above, padded to the same length; at most 12 characters.
inline constexpr std::string_view kTrueRowLabelShort = kernel::TrLater("        wahr");
inline constexpr std::string_view kPerceivedRowLabelShort = kernel::TrLater("wahrgenommen");

// Screens at least this large keep the layout the picture always had; smaller ones get
// each part in a place of its own.
inline constexpr int kFullLayoutWidth = 1024, kFullLayoutHeight = 768;

// The velocity ratio line as ShowVelocityRatio writes it. A ratio that is not a finite
// number gives a dashed placeholder instead of a number.
std::string VelocityRatioText(double ratio);
// Screen x at which the two row labels start (right of Io's farthest place in a row) in the
// full layout.
int RowLabelX(const kernel::Surface& s, const SceneState& scene, double ioOrbitRadius);

}  // namespace sim
