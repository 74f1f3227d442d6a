// The visibility of events checked against the events themselves: an eclipse timing is hidden
// when it falls inside an occultation (Io behind Jupiter's disc), an occultation's inside an
// eclipse; the model's and the sky's event tests share it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "simulation/physics/events.h"

namespace iotest {

// Whether t lies between a `start` and the next `end` of the events.
inline bool InsideSpans(const std::vector<sim::IoEvent>& events, sim::EventKind start,
                        sim::EventKind end, double t) {
  double from = -1e300;
  for (const sim::IoEvent& e : events) {
    if (e.kind == start) from = e.tObserved;
    if (e.kind == end && from < t && t < e.tObserved) return true;
  }
  return false;
}

// Every event's flag against the spans, and each kind both seen and hidden more than `least`
// times.
inline void ExpectVisibleUnlessTheOtherHidesIt(const std::vector<sim::IoEvent>& events, int least) {
  using sim::EventKind;
  int hidden[4] = {0, 0, 0, 0}, shown[4] = {0, 0, 0, 0};
  for (const sim::IoEvent& e : events) {
    const bool covered =
        sim::IsEclipse(e.kind)
            ? InsideSpans(events, EventKind::OccultationStart, EventKind::OccultationEnd, e.tObserved)
            : InsideSpans(events, EventKind::EclipseStart, EventKind::EclipseEnd, e.tObserved);
    EXPECT_EQ(e.visible, !covered) << sim::EventKindName(e.kind) << " at " << e.tObserved;
    ++(e.visible ? shown : hidden)[static_cast<int>(e.kind)];
  }
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_GT(hidden[kind], least) << sim::EventKindName(static_cast<EventKind>(kind));
    EXPECT_GT(shown[kind], least) << sim::EventKindName(static_cast<EventKind>(kind));
  }
}

}  // namespace iotest
