// The student's marks during a run and their protocol file.
#include "simulation/run/observations.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/textfile.h"
#include "base/translate.h"
#include "simulation/physics/constants.h"
#include "simulation/physics/sky.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/simulation.h"

namespace sim {

namespace {

const char* const kMarkNotice = "mark";
const char* const kProtocolNotice = "snapshot";  // where the snapshot's notice goes: one at a time
constexpr std::int64_t kMarkNoticeMicros = 4'000'000;

// "Tag 123,45" in the user's language, or the moment in UT in the real sky.
std::string MarkTimeText(const Simulation& s, double t) {
  if (s.model.Sky)
    return kernel::TrArgs("%1 UT", {sky::MinuteText(sky::CivilFromJulianDay(
                                       sky::UTFromTT(s.model.SkyEpoch + t)))});
  const std::string number = kernel::FormatFixed(t, 2);
  const std::size_t dot = number.find('.');
  // TRANSLATORS: a day with two decimals, %1 the whole days, %2 the hundredths.
  return kernel::TrArgs("Tag %1,%2", {number.substr(0, dot), number.substr(dot + 1)});
}

std::optional<IoEvent> Match(const Simulation& s, const Mark& mark) {
  return s.model.Sky ? MatchSkyMark(s.model.LightSpeed, s.model.SkyEpoch, mark)
                     : MatchMark(s.model, s.model.LightSpeed, mark);
}

}  // namespace

std::string SimulatedClockText(const Simulation& s) {
  // The time of the picture on the screen, as the line's day.
  const double t = s.run.ShownDay;
  if (s.model.Sky)
    return kernel::TrArgs("%1 UT", {sky::MinuteText(sky::CivilFromJulianDay(sky::UTFromTT(s.model.SkyEpoch + t)))});
  if (!std::isfinite(t) || std::fabs(t) > 1e12) return {};
  double minutes = std::round((t - std::floor(t)) * 1440);
  if (minutes >= 1440) minutes = 0;
  const int m = static_cast<int>(minutes);
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", m / 60, m % 60);
  return kernel::TrArgs("%1 Uhr", {clock});
}

void ResetObservations(ObservationState& o) { o = {}; }

void TrackPerceivedRow(ObservationState& o, double t, bool ioVisible, int direction) {
  if (o.stepShown && ioVisible != o.ioShown) {
    o.changeSeen = true;
    o.lastVanished = !ioVisible;
    // Running back, Io vanishes where its eclipse ends.
    o.lastKind = o.lastVanished == (direction > 0) ? EventKind::EclipseStart : EventKind::EclipseEnd;
  }
  o.stepShown = true;
  o.shownTime = t;
  o.ioShown = ioVisible;
}

void MarkObservation(Simulation& s, kernel::Kernel& k) {
  ObservationState& o = s.observations;
  Mark mark;
  mark.tMarked = o.stepShown ? o.shownTime : s.model.SimTime;
  // What the row showed last: the change the student saw; without one, what it shows now.
  bool vanished = o.lastVanished;
  if (o.changeSeen) {
    mark.kind = o.lastKind;
  } else {
    vanished = !o.ioShown;
    mark.kind = vanished == (s.model.Direction > 0) ? EventKind::EclipseStart : EventKind::EclipseEnd;
  }
  o.marks.push_back({mark, Match(s, mark)});
  const std::string number = std::to_string(o.marks.size());
  const std::string when = MarkTimeText(s, mark.tMarked);
  std::string text = vanished ? kernel::TrArgs("Beobachtung %1: Io verschwindet, %2", {number, when})
                              : kernel::TrArgs("Beobachtung %1: Io taucht auf, %2", {number, when});
  kernel::Color color = kernel::MakeColor(255, 255, 255);
  if (!o.marks.back().event) {
    text += " - " + std::string(kernel::Tr("keine Verfinsterung in der N\xE4he"));
    color = kernel::MakeColor(255, 160, 96);
  }
  kernel::ShowNotice(k, kMarkNotice, text, kMarkNoticeMicros, color);
}

void TakeBackMark(Simulation& s, kernel::Kernel& k) {
  ObservationState& o = s.observations;
  if (o.marks.empty()) {
    kernel::ShowNotice(k, kMarkNotice, kernel::Tr("Keine Beobachtung zum Zur\xFC" "cknehmen"),
                       kMarkNoticeMicros);
    return;
  }
  o.marks.pop_back();
  kernel::ShowNotice(
      k, kMarkNotice,
      kernel::TrArgs("Beobachtung %1 zur\xFC" "ckgenommen", {std::to_string(o.marks.size() + 1)}),
      kMarkNoticeMicros);
}

MarksFit FitObservations(const Simulation& s) {
  return FitMarks(s.observations.marks, s.model.Sky, s.model.Sky ? sky::kLightSpeed : kLightSpeedC);
}

std::string ProtocolText(const std::vector<MatchedMark>& marks, bool sky, double skyEpoch) {
  std::string text = std::string(kProtocolHeader) + (sky ? ",utc_marked\n" : "\n");
  for (const MatchedMark& m : marks) {
    text += std::string(EventKindName(m.mark.kind)) + "," + kernel::FormatFixed(m.mark.tMarked, 6) + ",";
    if (m.event)
      text += kernel::FormatFixed(m.event->tObserved, 6) + "," + kernel::FormatFixed(m.ErrorMinutes(), 2);
    else
      text += ",";
    if (sky) text += "," + SkyTimeText(skyEpoch, m.mark.tMarked);
    text += "\n";
  }
  return text;
}

std::string NextProtocolName(const std::string& folderPrefix) {
  std::string name = folderPrefix + kProtocolBaseName + ".csv";
  for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n)
    name = folderPrefix + kProtocolBaseName + "-" + std::to_string(n) + ".csv";
  return name;
}

void SaveProtocol(Simulation& s, kernel::Kernel& k) {
  ObservationState& o = s.observations;
  if (o.protocolPath.empty()) o.protocolPath = NextProtocolName();
  kernel::WriteFileAtomically(o.protocolPath, ProtocolText(o.marks, s.model.Sky, s.model.SkyEpoch));
  if (k.backend) k.backend->FileWritten(o.protocolPath);
  kernel::ShowNotice(k, kProtocolNotice,
                     kernel::TrArgs("%1 gespeichert", {kernel::FileNameText(o.protocolPath)}),
                     kMarkNoticeMicros);
}

void SaveProtocolAtEnd(Simulation& s, kernel::Kernel& k) {
  if (s.observations.marks.empty()) return;
  try {
    SaveProtocol(s, k);
  } catch (const std::exception& e) {
    kernel::ReportError(k, e.what());
  }
}

}  // namespace sim
