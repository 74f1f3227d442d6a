// The eclipse series of a run and the measurement screen (key "m") drawn from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/surface.h"
#include "simulation/physics/events.h"
#include "simulation/physics/model.h"

namespace sim {

// An eclipse as the plot needs it.
struct PlotPoint {
  double tObserved = 0;
  std::int32_t n = 0;
  bool start = false;
};

struct MeasureState {
  EclipseFit fit;                 // this run's eclipses
  // Every stride-th eclipse of the run for the plot; when full, every second one goes and the
  // stride doubles, so a long run keeps an even spread in bounded memory.
  std::vector<PlotPoint> points;
  std::size_t pointStride = 1;
  std::size_t eclipsesSeen = 0;
  std::vector<IoEvent> recent;    // the last events of every kind, oldest first
  bool screenShown = false;
  // The picture the measurement screen covers, put back when it closes.
  kernel::Canvas savedCanvas;
};

constexpr std::size_t kRecentEvents = 8;
constexpr std::size_t kMaxPlotPoints = 2048;

Measurement CurrentMeasurement(const MeasureState& measure);
// "Gemessen aus N Verfinsterungen: cSim = c/F (eingestellt: c/G)", or why there is no result.
std::string ResultLine(const MeasureState& measure, const std::string& factorText);

// Draws the measurement screen over the whole surface. `prompt`: with the hint that any key
// returns.
void DrawMeasurementScreen(kernel::Surface& s, const MeasureState& measure,
                           const ModelConstants& constants, const std::string& factorText,
                           bool prompt);

}  // namespace sim
