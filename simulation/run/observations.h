// The student's side of a run: marks set by eye (key "b"), taken back (Backspace), matched to
// the eclipses they meant, and their protocol file.
#pragma once

#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "simulation/physics/marks.h"
#include "simulation/run/observation_state.h"

namespace sim {

struct Simulation;

// A new run: no marks, nothing seen yet; the next save picks a new file.
void ResetObservations(ObservationState& o);
// After a drawn step at time t: what the perceived row shows of Io, the time running forwards
// (direction > 0) or back.
void TrackPerceivedRow(ObservationState& o, double t, bool ioVisible, int direction);

// The simulated time of day, "10:48 Uhr" (the day is the information line's own); in the real
// sky the date and time in UT (Windows-1252).
std::string SimulatedClockText(const Simulation& s);

// Key "b": a mark at the step on screen, matched and confirmed by a notice.
void MarkObservation(Simulation& s, kernel::Kernel& k);
// Backspace: the last mark goes.
void TakeBackMark(Simulation& s, kernel::Kernel& k);

// The fit through the run's marks.
MarksFit FitObservations(const Simulation& s);

// The protocol as CSV: kind, t_marked, then the matched eclipse's time and the error in minutes
// (empty for a stray mark); in the real sky a last column utc_marked.
std::string ProtocolText(const std::vector<MatchedMark>& marks, bool sky, double skyEpoch);
// The file name the run's protocol takes: the base name if free, else the next free
// "Io-Beobachtungen-N.csv": a file of an earlier run is never overwritten.
std::string NextProtocolName(const std::string& folderPrefix = "");
// Key "o": saves the protocol (atomically) and says so. Throws IoError.
void SaveProtocol(Simulation& s, kernel::Kernel& k);
// The end of a run with marks: saves it; a failure is reported, never thrown.
void SaveProtocolAtEnd(Simulation& s, kernel::Kernel& k);

}  // namespace sim
