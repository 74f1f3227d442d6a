// The eclipse series of a run and the measurement screen (key "m") drawn from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/surface.h"
#include "simulation/physics/events.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"

namespace sim {

// An eclipse as the plot needs it.
struct PlotPoint {
  double tObserved = 0;
  std::int32_t n = 0;
  bool start = false;
  double delay = 0;  // the real sky plots the light time itself
};

struct MeasureState {
  EclipseFit fit;                 // this run's eclipses
  bool sky = false;               // the run is in the real sky: skyFit measures
  double skyEpoch = 0;            // Julian day (TT) of the run's time 0
  sky::SkyEclipseFit skyFit;
  // Every stride-th eclipse of the run for the plot; when full, every second one goes and the
  // stride doubles, so a long run keeps an even spread in bounded memory.
  std::vector<PlotPoint> points;
  std::size_t pointStride = 1;
  std::size_t eclipsesSeen = 0;
  std::size_t hiddenEclipses = 0;  // eclipse timings the Earth could not see: not measured
  SearchedSpans searched;         // an eclipse found in them again is not added again
  std::vector<IoEvent> recent;    // the last events of every kind, oldest first
  bool screenShown = false;
  // The picture the measurement screen covers, put back when it closes.
  kernel::Canvas savedCanvas;
};

constexpr std::size_t kRecentEvents = 8;
constexpr std::size_t kMaxPlotPoints = 2048;

Measurement CurrentMeasurement(const MeasureState& measure);
// Why there is no measurement, in the user's language.
std::string ReasonText(NoMeasurement reason);
// "Gemessen aus N Verfinsterungen: cSim = c/F (eingestellt: c/G)", or why there is no result;
// G is the factor of `lightSpeed`, the reduced light speed in force.
std::string ResultLine(const MeasureState& measure, double lightSpeed);

// Draws the measurement screen over the whole surface. `prompt`: with the hint that any key
// returns.
void DrawMeasurementScreen(kernel::Surface& s, const MeasureState& measure,
                           const ModelConstants& constants, double lightSpeed,
                           bool prompt);

}  // namespace sim
