// What a run keeps of the student's marks (simulation/run/observations.h acts on it).
#pragma once

#include <string>
#include <vector>

#include "simulation/physics/marks.h"

namespace sim {

struct ObservationState {
  std::vector<MatchedMark> marks;
  // The step on screen: its time, and what the perceived row showed.
  bool stepShown = false;
  double shownTime = 0;
  bool ioShown = false;
  // The row's last change: Io vanished (else it came back), and the eclipse edge that was.
  bool changeSeen = false;
  bool lastVanished = false;
  EventKind lastKind = EventKind::EclipseStart;
  std::string protocolPath;  // this run's protocol once saved: saved again under that name
  bool ownPage = false;      // the measurement screen shows the student's page
};

inline constexpr const char* kProtocolBaseName = "Io-Beobachtungen";
inline constexpr const char* kProtocolHeader = "kind,t_marked,t_event,error_minutes";

}  // namespace sim
