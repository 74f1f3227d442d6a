// Marks matched to eclipses and the fit through them, on eclipses the search finds and on
// marks made from them with known errors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "simulation/physics/constants.h"
#include "simulation/physics/events.h"
#include "simulation/physics/marks.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"

namespace {

// The model's orbits at factor 100.
struct Eclipses {
  sim::ModelConstants model = sim::StandardConstants();
  double c = sim::kLightSpeedC / 100;
  std::vector<sim::IoEvent> eclipses;
  Eclipses() {
    for (const sim::IoEvent& e : sim::FindEvents(model, c, 0, 200))
      if (sim::IsEclipse(e.kind)) eclipses.push_back(e);
  }
};

TEST(Marks, AMarkMeetsTheNearestEclipseOfItsKindWithinATenthOfIosPeriod) {
  const Eclipses run;
  ASSERT_GT(run.eclipses.size(), 100u);
  const double period = 2 * std::numbers::pi / (run.model.Moons[sim::kIo].Omega - run.model.OmegaJupiter);
  const sim::IoEvent& e = run.eclipses[40];
  const sim::EventKind other =
      e.kind == sim::EventKind::EclipseStart ? sim::EventKind::EclipseEnd : sim::EventKind::EclipseStart;
  const struct {
    double offset;  // days from the eclipse
    bool sameKind;
    bool meets;
  } cases[] = {{0, true, true},     {0.05, true, true},    {-0.05, true, true},
               {0.099 * period, true, true}, {0.101 * period, true, false}, {-0.101 * period, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const sim::Mark mark{c.sameKind ? e.kind : other, e.tObserved + c.offset};
    const std::optional<sim::IoEvent> met = sim::MatchMark(run.model, run.c, mark);
    ASSERT_EQ(met.has_value(), c.meets);
    if (met) {
      EXPECT_EQ(met->n, e.n);
      EXPECT_EQ(met->kind, e.kind);
      EXPECT_NEAR((sim::MatchedMark{mark, met}.ErrorMinutes()), c.offset * 1440, 1e-6);
    }
  }
  // The other kind at the same moment means the other edge of that eclipse, never this one.
  const std::optional<sim::IoEvent> edge = sim::MatchMark(run.model, run.c, {other, e.tObserved});
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->kind, other);
  EXPECT_NE(edge->tObserved, e.tObserved);
}

TEST(Marks, TheFitGivesTheFactorBackAndSaysHowManyMoreMarksItNeeds) {
  const Eclipses run;
  std::vector<sim::MatchedMark> marks;
  // Exact marks: the factor comes back, with no scatter.
  for (const sim::IoEvent& e : run.eclipses) marks.push_back({{e.kind, e.tObserved}, e});
  sim::MarksFit exact = sim::FitMarks(marks, false, sim::kLightSpeedC);
  ASSERT_TRUE(exact.valid);
  EXPECT_NEAR(exact.factor, 100, 1e-4);
  EXPECT_LT(exact.factorError, 1e-3);
  EXPECT_EQ(exact.used, static_cast<int>(run.eclipses.size()));

  // Marks a fixed 20 minutes late fit as well: the lateness goes into T0.
  for (sim::MatchedMark& m : marks) m.mark.tMarked += 20.0 / 1440;
  EXPECT_NEAR(sim::FitMarks(marks, false, sim::kLightSpeedC).factor, 100, 1e-4);

  // Too few: one mark more than unknowns (T0 per kind, P, k); stray marks do not count.
  const struct {
    int starts, ends, strays, needed;
  } cases[] = {{0, 0, 0, 4}, {3, 0, 5, 1}, {0, 2, 0, 2}, {2, 2, 0, 1}, {3, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.starts << " starts, " << c.ends << " ends, " << c.strays << " strays");
    std::vector<sim::MatchedMark> few;
    int starts = 0, ends = 0;
    for (const sim::IoEvent& e : run.eclipses) {
      int& have = e.kind == sim::EventKind::EclipseStart ? starts : ends;
      if (have < (e.kind == sim::EventKind::EclipseStart ? c.starts : c.ends)) {
        few.push_back({{e.kind, e.tObserved + 0.01}, e});
        ++have;
      }
    }
    for (int i = 0; i < c.strays; ++i) few.push_back({{sim::EventKind::EclipseStart, 1.0 + i}, std::nullopt});
    const sim::MarksFit fit = sim::FitMarks(few, false, sim::kLightSpeedC);
    EXPECT_FALSE(fit.valid);
    EXPECT_EQ(fit.needed, c.needed);
  }
}

// In the real sky: the same matching on the sky's eclipses, the fit of the light's share.
TEST(Marks, InTheRealSkyMarksMeetTheirEclipsesAndGiveTheFactor) {
  const double epoch = 2460676.5;  // 2025-01-01, TT
  const double c = sim::sky::kLightSpeed / 10;
  std::vector<sim::MatchedMark> marks;
  for (double from = 0; from < 360; from += 40)
    for (const sim::IoEvent& e : sim::sky::FindSkyEvents(c, epoch + from, epoch + from + 40, epoch)) {
      if (!sim::IsEclipse(e.kind) || e.moon != sim::kIo) continue;
      const sim::Mark mark{e.kind, e.tObserved + 0.02};
      const std::optional<sim::IoEvent> met = sim::MatchSkyMark(c, epoch, mark);
      ASSERT_TRUE(met.has_value()) << e.tObserved;
      EXPECT_EQ(met->n, e.n);
      EXPECT_EQ(met->kind, e.kind);
      marks.push_back({mark, met});
    }
  ASSERT_GT(marks.size(), 100u);
  EXPECT_FALSE(sim::MatchSkyMark(c, epoch, {marks[5].mark.kind, marks[5].event->tObserved + 0.2}).has_value());
  const sim::MarksFit fit = sim::FitMarks(marks, true, sim::sky::kLightSpeed);
  ASSERT_TRUE(fit.valid);
  EXPECT_NEAR(fit.factor, 10, 0.1);
}

}  // namespace
