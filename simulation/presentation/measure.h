// The eclipse series of a run and the measurement screen (key "m") drawn from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/surface.h"
#include "kernel/drawing/text.h"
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
  // The eclipses of the run for the plot, every one until kMaxPlotPoints; then each kind's
  // eclipses of 2^plotShift consecutive revolutions keep only their two extremes, so every
  // stretch of time keeps the range it spans, in bounded memory.
  std::vector<PlotPoint> points;
  int plotShift = 0;
  std::size_t hiddenEclipses = 0;  // eclipse timings the Earth could not see: not measured
  SearchedSpans searched;         // an eclipse found in them again is not added again
  std::vector<IoEvent> recent;    // the last events of every kind, oldest first
  bool screenShown = false;
  // The picture the measurement screen covers, put back when it closes.
  kernel::Canvas savedCanvas;
};

constexpr std::size_t kRecentEvents = 8;
constexpr std::size_t kMaxPlotPoints = std::size_t{1} << 18;

// Takes an eclipse into the plot's series.
void AddPlotPoint(MeasureState& measure, const PlotPoint& point);

Measurement CurrentMeasurement(const MeasureState& measure);
// A factor as the results show it: at least two decimals and three significant digits (2.50,
// 1000.00, 0.00100).
std::string FactorText(double v);
// Why there is no measurement, in the user's language.
std::string ReasonText(NoMeasurement reason);
// "Gemessen aus N Verfinsterungen: cSim = c/F (eingestellt: c/G)", or why there is no result;
// G is the factor of `lightSpeed`, the reduced light speed in force.
std::string ResultLine(const MeasureState& measure, double lightSpeed);

// A row of the table of the last events: the kind, n, the observed time and the light's
// delay, in days; in the real sky the date and time (UT) and, for an eclipse, how many
// minutes it comes after the first of its kind and the whole mean periods since.
std::vector<std::string> TableCells(const MeasureState& measure, const IoEvent& e);

// Draws the measurement screen over the whole surface. `prompt`: with the hint that any key
// returns.
// A measurement page's black ground and font, and the text metrics its layout takes.
struct PageMetrics {
  const kernel::Font& font;
  int lh, cw, margin;
};
PageMetrics ClearMeasurementPage(kernel::Surface& s);

void DrawMeasurementScreen(kernel::Surface& s, const MeasureState& measure,
                           const ModelConstants& constants, double lightSpeed,
                           bool prompt);

}  // namespace sim
