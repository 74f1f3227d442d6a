// The eclipse series of a run and the event log: what each step adds to them.
#pragma once

#include <cstdio>
#include <string>

#include "kernel/window/fenstergraf.h"
#include "simulation/physics/events.h"
#include "simulation/physics/model.h"
#include "simulation/presentation/measure.h"

namespace sim {

// The event log of a program run: created before the program starts, written on across
// restarts, each row flushed at once.
struct EventLog {
  std::FILE* file = nullptr;
  std::string path;
  long complete = 0;    // bytes of whole rows written
  bool failed = false;  // a write failed; the log is closed
  bool sky = false;     // rows end with the observed moment in UT
};

// Creates the log. False with a German error (Windows-1252) when the file cannot be created.
// In the real sky (sky) the header and rows gain a column utc; the last column, visible, is 1
// for an event the Earth can see and 0 for one hidden behind Jupiter's disc or in its shadow.
bool OpenEventLog(EventLog& log, const std::string& path, std::string& error, bool sky = false);
void CloseEventLog(EventLog& log);
// A write to the log failed during the run (reported then; the log is closed).
bool EventLogFailed(const EventLog& log);
inline constexpr const char* kEventLogHeader =
    "event,n,t_observed,t_emitted,distance_au,delay_days";
// One CSV row, without the line end.
std::string EventLogRow(const IoEvent& e);
// The real sky's column: the observed moment in UT, "YYYY-MM-DDTHH:MM:SS", for a run whose time
// 0 is Julian day skyEpoch (TT).
std::string SkyTimeText(double skyEpoch, double t);

// After a step from time `from` to model.SimTime: the events between them join the series (a
// new one when the step began a new run) and the log. A failed write is reported through k.
void CollectStepEvents(MeasureState& measure, EventLog& log, kernel::Kernel& k,
                       const ModelState& model, double from, bool newRun);

}  // namespace sim
