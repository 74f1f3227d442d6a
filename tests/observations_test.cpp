// The student's side of a run, played for real on the headless backend: marks set by key
// events while the perceived telescope row is watched, taken back, matched, fitted and saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/physics/constants.h"
#include "simulation/physics/events.h"
#include "simulation/run/observations.h"
#include "simulation/run/runcontrol.h"
#include "tests/support/program_support.h"

namespace {

using iotest::Program;

// How many steps late the student presses "b" after seeing each eclipse, in turn; -1: this
// one is missed.
constexpr int kDelays[] = {0, 2, 1, 3, -1, 1, 0, 2, 3, 1, 2, 0, -1, 3, 1};
constexpr double kFactor = 100;
constexpr double kDays = 200;
constexpr double kTimeStep = 0.1 / 4;  // days: the default made finer twice

struct Expected {
  sim::EventKind kind;
  std::int64_t n;
  bool stray = false;
};

// A student at the telescope: watches the perceived row (what the scene drew there) and
// presses "b" some steps after Io vanished into or came out of Jupiter's shadow.
struct Student {
  Program& p;
  std::vector<Expected> expected;  // what each mark meant, in order
  std::vector<std::pair<int, Expected>> pending;  // steps still to wait, and what for
  int seen = 0;
  bool strayDone = false, takenBack = false, timeStepSet = false;
  double shown = 0;  // the time of the step on screen
  std::string firstNotice;  // the notice that confirmed the first mark
  bool wasVisible = false, haveStep = false;

  void Press(char c) {
    p.backend.PushKey(c - 'a' + 'A');
    p.backend.PushText(std::string(1, c));
  }

  void Step() {
    sim::Simulation& s = p.sim;
    kernel::Kernel& k = p.kernel;
    const double before = s.model.SimTime;
    sim::RunStep(s, k);
    if (!k.Started || s.model.SimTime == before) return;
    for (const kernel::Notice& n : k.notices.notices)
      if (firstNotice.empty() && n.key == "mark") firstNotice = n.text;
    if (!timeStepSet) {
      // Finer steps, so that an eclipse can be caught.
      for (int i = 0; i < 2; ++i) p.backend.PushKey(kernel::kVkUp);
      timeStepSet = true;
      return;
    }
    const bool visible = s.scene.PrevVisiblePerceived;
    const double previous = shown;
    shown = before;
    for (auto& [wait, what] : pending) --wait;
    if (haveStep && visible != wasVisible) {
      // The row changed: an eclipse edge of Io between the last two steps, if it was one.
      for (const sim::IoEvent& e : sim::FindEvents(s.model, s.model.LightSpeed, previous, shown + 1e-9)) {
        const bool fits = visible ? e.kind == sim::EventKind::EclipseEnd : e.kind == sim::EventKind::EclipseStart;
        if (e.moon != sim::kIo || !fits) continue;
        const int delay = kDelays[seen++ % std::size(kDelays)];
        if (delay >= 0) pending.push_back({delay, {e.kind, e.n}});
        break;
      }
    }
    // A key pressed now marks the step on screen now.
    if (!pending.empty() && pending.front().first <= 0) {
      Press('b');
      expected.push_back(pending.front().second);
      pending.erase(pending.begin());
    }
    wasVisible = visible;
    haveStep = true;
    // Once, far from every eclipse: a stray mark, then a slip taken back at once.
    if (!strayDone && shown > 40 && pending.empty() &&
        sim::FindEvents(s.model, s.model.LightSpeed, shown - 0.4, shown + 0.4).empty()) {
      Press('b');
      expected.push_back({sim::EventKind::EclipseStart, 0, true});
      strayDone = true;
    } else if (!takenBack && shown > 60 && pending.empty()) {
      Press('b');
      p.backend.PushKey(kernel::kVkBack);
      takenBack = true;
    }
    if (shown >= kDays) p.backend.PushQuit(p.backend.NowMicros());
  }
};

TEST(Observations, AStudentsMarksMeetTheirEclipsesAndMeasureTheFactor) {
  Program p;
  p.Answer(std::to_string(static_cast<int>(kFactor)));
  p.Answer();
  p.Answer();
  p.backend.quitWhenScriptDone = false;
  Student student{p};
  int status = 0;
  {
    iotest::WorkingDir cwd(p.workDir.path());
    sim::ResetSimulationState(p.sim, {});
    status = kernel::RunApplication(p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
                                    [&student] { student.Step(); });
    sim::SaveProtocolAtEnd(p.sim, p.kernel);
  }
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(p.backend.timedOut);

  const std::vector<sim::MatchedMark>& marks = p.sim.observations.marks;
  // Every press made a mark, the one taken back excepted.
  ASSERT_EQ(marks.size(), student.expected.size());
  ASSERT_GT(marks.size(), 40u);
  int strays = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Expected& want = student.expected[i];
    SCOPED_TRACE("mark " + std::to_string(i + 1));
    if (want.stray) {
      EXPECT_FALSE(marks[i].event.has_value());
      ++strays;
      continue;
    }
    ASSERT_TRUE(marks[i].event.has_value());
    EXPECT_EQ(marks[i].mark.kind, want.kind);
    EXPECT_EQ(marks[i].event->n, want.n);
    EXPECT_EQ(marks[i].event->kind, want.kind);
    // Seen at the first step after it, then at most three steps late; never early.
    EXPECT_GE(marks[i].ErrorMinutes(), -1e-6);
    EXPECT_LE(marks[i].ErrorMinutes(), 4 * kTimeStep * 1440 + 1e-6);
  }
  EXPECT_EQ(strays, 1);
  // Confirmed by a notice over the picture, the day with a decimal comma.
  char day[32];
  std::snprintf(day, sizeof day, "%.2f", marks[0].mark.tMarked);
  std::string dayText = day;
  dayText[dayText.find('.')] = ',';
  EXPECT_EQ(student.firstNotice,
            std::string("Beobachtung 1: Io ") +
                (marks[0].mark.kind == sim::EventKind::EclipseStart ? "verschwindet" : "taucht auf") +
                ", Tag " + dayText);

  const sim::MarksFit fit = sim::FitObservations(p.sim);
  ASSERT_TRUE(fit.valid);
  EXPECT_EQ(fit.used, static_cast<int>(marks.size()) - 1);
  EXPECT_GT(fit.factorError, 0);
  EXPECT_LT(fit.factorError, 0.1 * kFactor);
  EXPECT_LE(std::fabs(fit.factor - kFactor), fit.factorError)
      << "their factor " << fit.factor << " +- " << fit.factorError;

  // The end of the run saved their protocol: a row per mark, the stray without an eclipse.
  std::istringstream csv(iotest::ReadFile(p.workDir / "Io-Beobachtungen.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "kind,t_marked,t_event,error_minutes");
  std::vector<std::string> rows;
  while (std::getline(csv, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), marks.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool stray = student.expected[i].stray;
    if (!stray)
      EXPECT_EQ(rows[i].substr(0, rows[i].find(',')),
              student.expected[i].kind == sim::EventKind::EclipseStart ? "eclipse_start" : "eclipse_end");
    EXPECT_EQ(rows[i].size() - rows[i].find(",,") == 2, stray) << rows[i];
  }
}

// A run's protocol takes the first free name: an earlier run's file is never overwritten.
TEST(Observations, EachRunsProtocolTakesAFreeName) {
  iotest::TempDir dir;
  const std::string prefix = dir.path().string() + "/";
  EXPECT_EQ(sim::NextProtocolName(prefix), prefix + "Io-Beobachtungen.csv");
  iotest::WriteFile(dir / "Io-Beobachtungen.csv", "x");
  EXPECT_EQ(sim::NextProtocolName(prefix), prefix + "Io-Beobachtungen-2.csv");
  iotest::WriteFile(dir / "Io-Beobachtungen-2.csv", "x");
  EXPECT_EQ(sim::NextProtocolName(prefix), prefix + "Io-Beobachtungen-3.csv");
}

}  // namespace
