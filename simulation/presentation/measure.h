// The eclipse series of a run, the event log and the measurement screen (key "m").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/physics/events.h"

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
  // What the measurement screen covers, put back when it closes.
  kernel::Canvas savedCanvas;
  kernel::WorldState savedWorld;
  kernel::TextState savedText;
  kernel::Color savedFillColor = 0;
  int savedOutlineColor = 0;
  bool savedOutlineStyle = true;
};

extern MeasureState measure;

constexpr std::size_t kRecentEvents = 8;
constexpr std::size_t kMaxPlotPoints = 2048;

// The event log of a program run: created before the program starts, written on across
// restarts, each row flushed at once. False with a German error (Windows-1252) when the file
// cannot be created.
bool OpenEventLog(const std::string& path, std::string& error);
void CloseEventLog();
// A write to the log failed during the run (reported then; the log is closed).
bool EventLogFailed();
inline constexpr const char* kEventLogHeader =
    "event,n,t_observed,t_emitted,distance_au,delay_days";
// One CSV row, without the line end.
std::string EventLogRow(const IoEvent& e);

// After a step from time `from` to model.SimTime: the events between them join the series (a
// new one when the step began a new run) and the log.
void CollectStepEvents(double from, bool newRun);

Measurement CurrentMeasurement();
// "Gemessen aus N Verfinsterungen: cSim = c/F (eingestellt: c/G)", or why there is no result.
std::string ResultLine();

// Draws the measurement screen over the whole client area. `prompt`: with the hint that any
// key returns.
void DrawMeasurementScreen(bool prompt);
// Key "m": keeps the picture and the drawing settings, then draws the screen.
void ShowMeasurementScreen();
// Puts the picture and the drawing settings back as they were.
void CloseMeasurementScreen();

// The end of a batch run: the result line (or why there is none) on stdout, the measurement
// screen saved to plotFile when one is named. Returns the exit status (1: the plot could not be
// written, with a German line on stderr).
int ReportMeasurement(const std::string& plotFile);

}  // namespace sim
