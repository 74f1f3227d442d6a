// The eclipse series of a run and the event log: what each step adds to them.
#include "simulation/run/eventlog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/translate.h"
#include "simulation/physics/sky.h"

namespace sim {

namespace {

void WriteLogRow(EventLog& eventLog, kernel::Kernel& k, const IoEvent& e, const ModelState& model) {
  if (!eventLog.file) return;
  std::string row = EventLogRow(e);
  if (eventLog.sky) row += "," + SkyTimeText(model.SkyEpoch, e.tObserved);
  row += e.visible ? ",1\n" : ",0\n";
  if (std::fwrite(row.data(), 1, row.size(), eventLog.file) != row.size() ||
      std::fflush(eventLog.file) != 0) {
    const int err = errno;
    // The file keeps only whole rows.
    if (ftruncate(fileno(eventLog.file), eventLog.complete) != 0) {
      // Nothing more to do: the error below is reported either way.
    }
    const std::string path = eventLog.path;
    CloseEventLog(eventLog);
    eventLog.failed = true;
    // Reported once; the run and the measurement go on without the log.
    kernel::ReportError(k, kernel::IoErrorMessage(err, path));
    return;
  }
  eventLog.complete += static_cast<long>(row.size());
}

}  // namespace

bool OpenEventLog(EventLog& eventLog, const std::string& path, std::string& error, bool sky) {
  CloseEventLog(eventLog);
  struct stat before {};
  const bool existed = lstat(path.c_str(), &before) == 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = kernel::TrArgs("Protokolldatei kann nicht angelegt werden: %1", {kernel::IoErrorMessage(errno, path)});
    return false;
  }
  const std::string header = std::string(kEventLogHeader) + (sky ? ",utc,visible\n" : ",visible\n");
  if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
    error = kernel::TrArgs("Protokolldatei kann nicht geschrieben werden: %1", {kernel::IoErrorMessage(errno, path)});
    std::fclose(f);
    if (!existed) std::remove(path.c_str());  // never a file (or device) that was there before
    return false;
  }
  eventLog.file = f;
  eventLog.path = path;
  eventLog.complete = static_cast<long>(header.size());
  eventLog.sky = sky;
  return true;
}

void CloseEventLog(EventLog& eventLog) {
  if (eventLog.file) std::fclose(eventLog.file);
  eventLog = {};
}

bool EventLogFailed(const EventLog& eventLog) { return eventLog.failed; }

std::string EventLogRow(const IoEvent& e) {
  return std::string(EventKindName(e.kind)) + "," + std::to_string(e.n) + "," +
         kernel::FormatFixed(e.tObserved, 9) + "," + kernel::FormatFixed(e.tEmitted, 9) + "," +
         kernel::FormatFixed(e.distance, 9) + "," + kernel::FormatFixed(e.delay, 9);
}

std::string SkyTimeText(double skyEpoch, double t) {
  return sky::IsoText(sky::CivilFromJulianDay(sky::UTFromTT(skyEpoch + t)));
}

void CollectStepEvents(MeasureState& measure, EventLog& eventLog, kernel::Kernel& k,
                       const ModelState& model, double from, bool newRun) {
  if (newRun) {
    measure.fit = {};
    measure.points.clear();
    measure.plotShift = 0;
    measure.hiddenEclipses = 0;
    measure.recent.clear();
    measure.searched = {};
    measure.sky = model.Sky;
    measure.skyEpoch = model.SkyEpoch;
    measure.skyFit = {};
  }
  const std::vector<IoEvent> events =
      model.Sky ? sky::FindSkyEvents(model.LightSpeed, model.SkyEpoch + from,
                                     model.SkyEpoch + model.SimTime, model.SkyEpoch)
                : FindEvents(model, model.LightSpeed, from, model.SimTime);
  for (const IoEvent& e : events) {
    // The series takes each timing once, and only what the Earth can see; the log and the
    // table show every sighting.
    const bool metBefore = measure.searched.Contains(e.tObserved);
    if (IsEclipse(e.kind) && !e.visible && !metBefore) ++measure.hiddenEclipses;
    if (IsEclipse(e.kind) && e.visible && !metBefore) {
      if (measure.sky)
        measure.skyFit.Add(e);
      else
        measure.fit.Add(e);
      AddPlotPoint(measure, {e.tObserved, static_cast<std::int32_t>(e.n),
                             e.kind == EventKind::EclipseStart, e.delay});
    }
    if (measure.recent.size() == kRecentEvents) measure.recent.erase(measure.recent.begin());
    measure.recent.push_back(e);
    WriteLogRow(eventLog, k, e, model);
  }
  const bool searched = model.Sky ? sky::SkySearchesSpan(model.LightSpeed, model.SkyEpoch + from,
                                                         model.SkyEpoch + model.SimTime)
                                  : SearchesSpan(model, model.LightSpeed, from, model.SimTime);
  if (searched) measure.searched.Add(from, model.SimTime);
}

}  // namespace sim
