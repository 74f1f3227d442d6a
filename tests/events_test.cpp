#include "simulation/physics/events.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/physics/model.h"
#include "tests/support/visibility.h"

namespace sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOmegaEarth = 0.017202423838958484;
constexpr double kOmegaJupiter = 0.0014467976315356169;
constexpr double kOmegaIo = 3.549822207446094;

// Earth-Jupiter distance by the law of cosines.
double ClosedDistance(double t) {
  return std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos((kOmegaEarth - kOmegaJupiter) * t));
}

// What the model's own perceived evaluation shows at time t.
struct Look {
  bool inShadow = false, occulted = false;
  double shadowAngle = 0, occultAngle = 0;
};

Look LookAt(ModelState& model, double t) {
  model.SimTime = t;
  model.FirstStep = true;
  ApplyEvaluation(model, ComputeBodies(model, false), false);
  const double delay = model.LightDelay;
  const Evaluation seen = ComputeBodies(model, true);
  ApplyEvaluation(model, seen, true);
  Look l;
  l.inShadow = seen.Moons[kIo].InShadow;
  l.occulted = std::fabs(seen.Moons[kIo].OccultAngle) <= model.Moons[kIo].ShadowHalfAngle;
  l.shadowAngle = std::remainder((kOmegaIo - kOmegaJupiter) * (t - delay), 2 * kPi);
  l.occultAngle = seen.Moons[kIo].OccultAngle;
  return l;
}

struct RefEvent {
  EventKind kind;
  double t;
};

// Every change of the model's eclipse and occultation flags between from and to, found by
// dense sampling and bisection on the flags themselves.
std::vector<RefEvent> ReferenceEvents(ModelState& model, double from, double to,
                                     double sampleStep) {
  std::vector<RefEvent> out;
  auto bisect = [&model](double a, double b, auto flag) {
    const bool fa = flag(LookAt(model, a));
    for (int i = 0; i < 80; ++i) {
      const double m = (a + b) / 2;
      if (flag(LookAt(model, m)) == fa) a = m; else b = m;
    }
    return (a + b) / 2;
  };
  Look prev = LookAt(model, from);
  for (double t0 = from; t0 < to; t0 += sampleStep) {
    const double t1 = std::min(t0 + sampleStep, to);
    const Look next = LookAt(model, t1);
    if (next.inShadow != prev.inShadow) {
      const double t = bisect(t0, t1, [](const Look& l) { return l.inShadow; });
      out.push_back({LookAt(model, t).shadowAngle < 0 ? EventKind::EclipseStart
                                                      : EventKind::EclipseEnd, t});
    }
    if (next.occulted != prev.occulted) {
      const double t = bisect(t0, t1, [](const Look& l) { return l.occulted; });
      out.push_back({LookAt(model, t).occultAngle < 0 ? EventKind::OccultationStart
                                                      : EventKind::OccultationEnd, t});
    }
    prev = next;
  }
  std::sort(out.begin(), out.end(), [](const RefEvent& a, const RefEvent& b) { return a.t < b.t; });
  return out;
}

// Events of a run that steps from `from` by `step` (signed) until it has passed `days` days,
// advancing time as the simulation does.
std::vector<IoEvent> RunEvents(const ModelState& model, double from, double step, double days) {
  std::vector<IoEvent> all;
  double t = from;
  while (std::fabs(t - from) < days) {
    const double next = step + t;
    for (const IoEvent& e : FindEvents(model, model.LightSpeed, t, next)) all.push_back(e);
    t = next;
  }
  return all;
}

class Events : public ::testing::Test {
 protected:
  ModelState model;

  void SetUp() override { SetModelConstants(model); }
  void SetFactor(double f) { model.LightSpeed = 172.8 / f; }
  // Events for the model's constants and light speed.
  std::vector<IoEvent> FindEvents(double tFrom, double tTo) const {
    return sim::FindEvents(model, model.LightSpeed, tFrom, tTo);
  }
  std::vector<IoEvent> RunEvents(double from, double step, double days) const {
    return sim::RunEvents(model, from, step, days);
  }
};

TEST_F(Events, MatchTheModelsOwnFlags) {
  struct Case {
    double factor, from, to, sample;
  } cases[] = {{1, 0, 120, 0.004}, {2.5, -60, 40, 0.004}, {1000, 300, 420, 0.004},
               {20000, 0, 400, 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    SetFactor(c.factor);
    const std::vector<RefEvent> ref = ReferenceEvents(model, c.from, c.to, c.sample);
    SetFactor(c.factor);
    const std::vector<IoEvent> got = FindEvents(c.from, c.to);
    ASSERT_GT(ref.size(), 100u);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].kind, ref[i].kind);
      EXPECT_NEAR(got[i].tObserved, ref[i].t, 1e-7);
      const double d = ClosedDistance(got[i].tObserved);
      EXPECT_NEAR(got[i].distance, d, 1e-12);
      EXPECT_NEAR(got[i].delay, d * c.factor / 172.8, 1e-9);
      EXPECT_NEAR(got[i].tEmitted, got[i].tObserved - d * c.factor / 172.8, 1e-9);
      EXPECT_EQ(got[i].n, std::llround((kOmegaIo - kOmegaJupiter) * got[i].tEmitted / (2 * kPi)));
    }
  }
}

// An eclipse timing is visible unless it falls inside an occultation, and the other way round;
// both ways occur in a synodic year of the sample (starts hidden after opposition, ends before).
TEST_F(Events, VisibleUnlessTheOtherPhenomenonHidesIt) {
  for (double factor : {1.0, 1000.0}) {
    SCOPED_TRACE(factor);
    SetFactor(factor);
    iotest::ExpectVisibleUnlessTheOtherHidesIt(FindEvents(0, 400), 10);
  }
}

// A step of any length finds what many small steps find.
TEST_F(Events, ALongStepFindsEveryEvent) {
  SetFactor(1);
  const std::vector<IoEvent> small = RunEvents(0, 0.25, 20000);
  const std::vector<IoEvent> whole = FindEvents(0, 20000);
  ASSERT_GT(small.size(), 40000u);
  ASSERT_EQ(whole.size(), small.size());
  for (std::size_t i = 0; i < whole.size(); i += 97) {
    EXPECT_EQ(whole[i].kind, small[i].kind);
    EXPECT_EQ(whole[i].n, small[i].n);
    EXPECT_NEAR(whole[i].tObserved, small[i].tObserved, 1e-8);
  }
}

// Eclipse starts come where the emitted time puts Io at -ShadowHalfAngle of revolution n: solve
// t - D(t)/c = (2 pi n - H) / (wIo - wJ) by fixed-point iteration (a contraction for factor 1).
TEST_F(Events, EclipseStartsSolveTheLightTimeEquation) {
  SetFactor(1);
  const double c = 172.8;
  const double h = std::asin(1 / 5.91);
  int checked = 0;
  std::int64_t previous = 0;
  for (const IoEvent& e : FindEvents(0, 400)) {
    if (e.kind != EventKind::EclipseStart) continue;
    if (checked > 0) {
      EXPECT_EQ(e.n, previous + 1);  // no revolution missed or seen twice
    }
    previous = e.n;
    const double emitted = (2 * kPi * static_cast<double>(e.n) - h) / (kOmegaIo - kOmegaJupiter);
    double t = emitted;
    for (int i = 0; i < 50; ++i) t = emitted + ClosedDistance(t) / c;
    EXPECT_NEAR(e.tObserved, t, 1e-9);
    ++checked;
  }
  EXPECT_GE(checked, 225);  // 400 days over Io's synodic period of about 1.7698 days
}

TEST_F(Events, StepSizeAndDirectionFindTheSameEvents) {
  for (double factor : {1.0, 20000.0}) {
    SCOPED_TRACE(factor);
    SetFactor(factor);
    const std::vector<IoEvent> coarse = RunEvents(0, 0.5, 300);
    const std::vector<IoEvent> fine = RunEvents(0, 0.005, 300);
    const std::vector<IoEvent> back = RunEvents(300, -0.5, 300);
    ASSERT_GT(coarse.size(), 600u);
    ASSERT_EQ(fine.size(), coarse.size());
    ASSERT_EQ(back.size(), coarse.size());
    for (size_t i = 0; i < coarse.size(); ++i) {
      SCOPED_TRACE(i);
      const IoEvent& r = back[back.size() - 1 - i];
      EXPECT_EQ(fine[i].kind, coarse[i].kind);
      EXPECT_EQ(fine[i].n, coarse[i].n);
      EXPECT_NEAR(fine[i].tObserved, coarse[i].tObserved, 1e-9);
      EXPECT_EQ(r.kind, coarse[i].kind);
      EXPECT_EQ(r.n, coarse[i].n);
      EXPECT_NEAR(r.tObserved, coarse[i].tObserved, 1e-9);
    }
    for (size_t i = 1; i < coarse.size(); ++i) {
      EXPECT_LE(coarse[i - 1].tObserved, coarse[i].tObserved);
      EXPECT_GE(back[i - 1].tObserved, back[i].tObserved);
    }
  }
}

TEST_F(Events, OnlyARecedingEarthFasterThanLightSeesAnEclipseMoreThanOnce) {
  auto sightings = [](const std::vector<IoEvent>& events) {
    std::map<std::pair<int, std::int64_t>, int> count;
    for (const IoEvent& e : events)
      if (IsEclipse(e.kind)) ++count[{static_cast<int>(e.kind), e.n}];
    int most = 0;
    for (const auto& [key, c] : count) most = std::max(most, c);
    return most;
  };
  SetFactor(1000);
  EXPECT_EQ(sightings(FindEvents(0, 800)), 1);
  SetFactor(20000);  // vRel/cSim reaches about 1.8
  const std::vector<IoEvent> events = FindEvents(0, 800);
  EXPECT_EQ(sightings(events), 3);  // forwards, backwards, forwards again
  // A repeated sighting runs the other way: the boundary crossings of one revolution alternate.
  std::map<std::int64_t, std::vector<const IoEvent*>> byN;
  for (const IoEvent& e : events)
    if (e.kind == EventKind::EclipseStart) byN[e.n].push_back(&e);
  int repeated = 0;
  for (const auto& [n, list] : byN) {
    if (list.size() < 2) continue;
    ++repeated;
    // The emitted time is the same for each sighting of the same crossing.
    EXPECT_NEAR(list[0]->tEmitted, list[1]->tEmitted, 1e-9);
  }
  EXPECT_GT(repeated, 10);
}

// Where the Earth starts to recede faster than the reduced light, the perceived Io stops and
// turns back. A factor that puts that turn just 1e-5 rad past an eclipse boundary gives two
// sightings of one crossing under an hour apart, which no sampling of the steps would see.
TEST_F(Events, ABarelyGrazedBoundaryIsSeenTwice) {
  const double w = kOmegaEarth - kOmegaJupiter;
  const double h = std::asin(1 / 5.91);
  const double delta = 1e-5;
  // The first turn: the distance grows as fast as light, d/dt D = 5.2 w sin(w t) / D = c.
  auto turnTime = [&](double factor) {
    const double c = 172.8 / factor;
    double lo = 0, hi = std::acos(1 / 5.2) / w;
    for (int i = 0; i < 100; ++i) {
      const double m = (lo + hi) / 2;
      (5.2 * w * std::sin(w * m) / ClosedDistance(m) < c ? lo : hi) = m;
    }
    return (lo + hi) / 2;
  };
  auto shadowAt = [&](double t, double factor) {
    return (kOmegaIo - kOmegaJupiter) * (t - ClosedDistance(t) * factor / 172.8);
  };
  // How far the turn lies past the nearest eclipse-start boundary, less delta.
  auto past = [&](double factor) {
    const double s = shadowAt(turnTime(factor), factor);
    return std::remainder(s + h - delta, 2 * kPi);
  };
  double lo = 15000, hi = lo;
  while ((past(lo) < 0) == (past(hi + 0.01) < 0) || std::fabs(past(hi + 0.01) - past(lo)) > 1) {
    lo = hi;
    hi += 0.01;
  }
  hi += 0.01;
  for (int i = 0; i < 80; ++i) {
    const double m = (lo + hi) / 2;
    ((past(m) < 0) == (past(lo) < 0) ? lo : hi) = m;
  }
  const double factor = (lo + hi) / 2;
  const double turn = turnTime(factor);
  const double level = shadowAt(turn, factor) - delta;
  auto crossing = [&](double a, double b) {
    const bool below = shadowAt(a, factor) < level;
    for (int i = 0; i < 100; ++i) {
      const double m = (a + b) / 2;
      ((shadowAt(m, factor) < level) == below ? a : b) = m;
    }
    return (a + b) / 2;
  };
  const double first = crossing(turn - 0.5, turn), second = crossing(turn, turn + 0.5);
  ASSERT_LT(second - first, 0.05);

  SetFactor(factor);
  std::vector<IoEvent> starts;
  for (const IoEvent& e : RunEvents(turn - 3.3, 0.5, 6))
    if (e.kind == EventKind::EclipseStart && std::fabs(e.tObserved - turn) < 0.5)
      starts.push_back(e);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].n, starts[1].n);
  EXPECT_NEAR(starts[0].tObserved, first, 1e-7);
  EXPECT_NEAR(starts[1].tObserved, second, 1e-7);
}

TEST_F(Events, EmptyAndUnsearchableSpans) {
  SetFactor(1);
  EXPECT_TRUE(FindEvents(5, 5).empty());
  EXPECT_TRUE(FindEvents(0, std::nan("")).empty());
  EXPECT_TRUE(FindEvents(0, 1e12).empty());
  EXPECT_TRUE(FindEvents(0, 1e8).empty());  // longer than any step the search takes
  SetFactor(-2);  // light running backwards is still a delay the search can follow
  const std::vector<IoEvent> events = FindEvents(0, 20);
  EXPECT_GT(events.size(), 30u);
  for (const IoEvent& e : events) EXPECT_GT(e.tEmitted, e.tObserved);
}

// The spans searched so far: steps forwards and backwards, gaps and jumps over several spans.
TEST(SearchedSpansTest, SpansThatTouchOrOverlapMerge) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> added;
    std::size_t count;
    std::vector<double> inside, outside;
  };
  const Case cases[] = {
      {"steps forwards", {{0, 1}, {1, 2}, {2, 3}}, 1, {0, 1.5, 3}, {-1, 4}},
      {"steps backwards, ends swapped", {{3, 2}, {2, 1}, {1, 0}}, 1, {0, 2.5}, {-1, 4}},
      {"a gap stays", {{0, 1}, {2, 3}}, 2, {0.5, 2.5}, {1.5, 3.5}},
      {"a span before the others", {{4, 5}, {0, 1}}, 2, {0.5, 4.5}, {2, 6}},
      {"widened at its start", {{2, 3}, {1, 2.5}}, 1, {1, 2.9}, {0.5, 3.5}},
      {"one over three", {{0, 1}, {2, 3}, {4, 5}, {0.5, 4.5}}, 1, {1.5, 3.5, 5}, {-0.5, 5.5}},
      {"one from before over two", {{2, 3}, {4, 5}, {1, 4.5}, {7, 8}}, 2, {1, 3.5, 7.5}, {0.5, 6}},
      {"inside one", {{0, 10}, {3, 4}}, 1, {0, 10}, {11}},
  };
  for (const Case& c : cases) {
    SearchedSpans spans;
    for (const auto& [a, b] : c.added) spans.Add(a, b);
    EXPECT_EQ(spans.Count(), c.count) << c.what;
    for (double t : c.inside) EXPECT_TRUE(spans.Contains(t)) << c.what << " " << t;
    for (double t : c.outside) EXPECT_FALSE(spans.Contains(t)) << c.what << " " << t;
  }
}

TEST_F(Events, MeasurementRecoversTheFactor) {
  for (double factor : {1.0, 1000.0, 20000.0}) {
    SCOPED_TRACE(factor);
    SetFactor(factor);
    const std::vector<IoEvent> events = RunEvents(0, 0.05, 1000);
    const Measurement m = MeasureLightSpeed(events);
    ASSERT_TRUE(m.valid) << static_cast<int>(m.reason);
    EXPECT_NEAR(m.factor / factor, 1, 1e-6);
    EXPECT_NEAR(m.lightSpeed, 172.8 / factor, 1e-6 * 172.8 / factor);
    EXPECT_NEAR(m.period, 2 * kPi / (kOmegaIo - kOmegaJupiter), 1e-9);
    int timings = 0;
    std::set<std::int64_t> revolutions;
    for (const IoEvent& e : events) {
      if (!IsEclipse(e.kind)) continue;
      ++timings;
      revolutions.insert(e.n);
    }
    EXPECT_EQ(m.timings, timings);
    EXPECT_EQ(m.eclipses, static_cast<int>(revolutions.size()));
  }
}

TEST_F(Events, MeasurementOfHandMadeSeries) {
  auto event = [](EventKind kind, std::int64_t n, double d) {
    IoEvent e;
    e.kind = kind;
    e.n = n;
    e.distance = d;
    e.tObserved = (kind == EventKind::EclipseStart ? 3.0 : 3.25) + 1.75 * n + 0.02 * d;
    return e;
  };
  using K = EventKind;
  // Exact data: P, k and both T0 come back; occultations do not count.
  std::vector<IoEvent> exact = {event(K::EclipseStart, 0, 5.0), event(K::OccultationEnd, 0, 1),
                                event(K::EclipseEnd, 1, 4.5), event(K::EclipseStart, 2, 6.0),
                                event(K::EclipseEnd, 4, 5.5), event(K::EclipseStart, 7, 4.4)};
  Measurement m = MeasureLightSpeed(exact);
  ASSERT_TRUE(m.valid) << static_cast<int>(m.reason);
  EXPECT_EQ(m.eclipses, 5);
  EXPECT_NEAR(m.period, 1.75, 1e-12);
  EXPECT_NEAR(m.k, 0.02, 1e-12);
  EXPECT_NEAR(m.t0Start, 3.0, 1e-10);
  EXPECT_NEAR(m.t0End, 3.25, 1e-10);
  EXPECT_NEAR(m.factor, 172.8 * 0.02, 1e-10);

  // Two distinct revolutions only, even with many sightings.
  m = MeasureLightSpeed({event(K::EclipseStart, 0, 5), event(K::EclipseEnd, 0, 5.1),
                         event(K::EclipseStart, 1, 5.2), event(K::EclipseEnd, 1, 5.3),
                         event(K::OccultationStart, 2, 5.4)});
  EXPECT_FALSE(m.valid);
  EXPECT_EQ(m.reason, NoMeasurement::TooFewEclipses);

  // The same distance every time: P and k cannot be told apart.
  m = MeasureLightSpeed({event(K::EclipseStart, 0, 5), event(K::EclipseStart, 1, 5),
                         event(K::EclipseStart, 2, 5), event(K::EclipseStart, 5, 5)});
  EXPECT_FALSE(m.valid);
  EXPECT_EQ(m.reason, NoMeasurement::DistanceUnchanged);

  EXPECT_FALSE(MeasureLightSpeed({}).valid);
}

TEST_F(Events, AShortRunGivesNoMeasurement) {
  SetFactor(1);
  const Measurement m = MeasureLightSpeed(RunEvents(0, 0.05, 3));
  EXPECT_FALSE(m.valid);
  EXPECT_EQ(m.reason, NoMeasurement::TooFewEclipses);
}

// Every moon of the list is searched on its own: a second moon's events are those it has alone,
// under its own index and counted by its own revolutions, and Io's stay what they were.
TEST_F(Events, EachMoonOfTheListHasItsOwnEvents) {
  SetFactor(1000);
  const MoonOrbit other = {2 * kPi / 3.55, 0.106};
  ModelState both = model;
  both.Moons[1] = other;
  both.MoonCount = 2;
  ModelState alone = model;
  alone.Moons[0] = other;
  const std::vector<IoEvent> all = sim::FindEvents(both, model.LightSpeed, 10, 60);
  std::vector<IoEvent> io, second;
  for (const IoEvent& e : all) (e.moon == 0 ? io : second).push_back(e);
  ASSERT_EQ(io.size() + second.size(), all.size());
  const auto same = [](const std::vector<IoEvent>& got, const std::vector<IoEvent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, want[i].kind) << i;
      EXPECT_EQ(got[i].n, want[i].n) << i;
      EXPECT_NEAR(got[i].tObserved, want[i].tObserved, 1e-9) << i;
    }
  };
  same(io, FindEvents(10, 60));
  const std::vector<IoEvent> secondAlone = sim::FindEvents(alone, model.LightSpeed, 10, 60);
  ASSERT_GE(secondAlone.size(), 40u);  // about 14 revolutions, four events each
  same(second, secondAlone);
  for (const IoEvent& e : second) {
    EXPECT_EQ(e.moon, 1);
    EXPECT_EQ(e.n, std::llround((other.Omega - kOmegaJupiter) * e.tEmitted / (2 * kPi)));
  }
  // A fit takes the eclipses of its own moon only.
  EclipseFit ioFit, secondFit(1);
  for (const IoEvent& e : all) {
    ioFit.Add(e);
    secondFit.Add(e);
  }
  const auto eclipses = [](const std::vector<IoEvent>& v) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [](const IoEvent& e) { return IsEclipse(e.kind); }));
  };
  EXPECT_EQ(ioFit.Count(), eclipses(io));
  EXPECT_EQ(secondFit.Count(), eclipses(second));
}

}  // namespace
}  // namespace sim
