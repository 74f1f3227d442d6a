// The measurement screen and the eclipse series in whole program runs on the headless backend,
// and the screen as the batch run saves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/presentation/measure.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/simulation.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using iotest::Program;
using kernel::Color;

// Factor 2.5, co-rotating, both rows, 20 steps per day.
const char* const kSampleParams = "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n";
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kT0 = 5 * kSecond;

// Everything of the run and of the drawing settings that the screen must leave as it was.
struct RunPicture {
  std::vector<Color> pixels;
  double simTime = 0, timeStep = 0, lightDelay = 0, prevDistance = 0;
  int direction = 0;
  bool firstStep = false, singleStep = false, paused = false;
  std::int32_t frameDelay = 0;
  kernel::WorldState world;
  kernel::TextState text;
  Color fillColor = 0;
  std::string keys;

  static RunPicture Now(const sim::Simulation& s, const kernel::Kernel& k) {
    RunPicture r;
    r.pixels = iotest::ScreenPixels();
    r.simTime = s.model.SimTime;
    r.timeStep = s.model.TimeStep;
    r.lightDelay = s.model.LightDelay;
    r.prevDistance = s.model.PrevDistance;
    r.direction = s.model.Direction;
    r.firstStep = s.model.FirstStep;
    r.singleStep = s.run.SingleStep;
    r.paused = s.run.Paused;
    r.frameDelay = s.run.FrameDelay;
    r.world = k.surface.world;
    r.text = k.surface.text;
    r.fillColor = k.surface.palette.FillColor;
    return r;
  }
};

void ExpectSameRun(const RunPicture& a, const RunPicture& b) {
  EXPECT_TRUE(a.pixels == b.pixels);
  EXPECT_EQ(a.simTime, b.simTime);
  EXPECT_EQ(a.timeStep, b.timeStep);
  EXPECT_EQ(a.lightDelay, b.lightDelay);
  EXPECT_EQ(a.prevDistance, b.prevDistance);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.firstStep, b.firstStep);
  EXPECT_EQ(a.singleStep, b.singleStep);
  EXPECT_EQ(a.paused, b.paused);
  EXPECT_EQ(a.frameDelay, b.frameDelay);
  EXPECT_EQ(a.world.ScaleX, b.world.ScaleX);
  EXPECT_EQ(a.world.ViewTop, b.world.ViewTop);
  EXPECT_EQ(a.world.WorldXMin, b.world.WorldXMin);
  EXPECT_EQ(a.text.TextAlignH, b.text.TextAlignH);
  EXPECT_EQ(a.text.TextAlignV, b.text.TextAlignV);
  EXPECT_EQ(a.text.TextBackground, b.text.TextBackground);
  EXPECT_EQ(a.fillColor, b.fillColor);
}

// Calls of the step hook around the measurement screen.
struct ScreenWatch {
  std::vector<RunPicture> beforeOpen;   // the run as "m" was taken
  std::vector<RunPicture> whileShown;   // after the first tick with the screen up
  std::vector<double> shownTimes;       // SimTime after each tick with the screen up
  std::vector<RunPicture> afterClose;   // after the tick that closed it
  std::vector<double> stepTimes;        // SimTime after every tick that moved it
};
void WatchingStep(sim::Simulation& s, kernel::Kernel& k, ScreenWatch& watch) {
  const bool shownBefore = s.measure.screenShown;
  const std::string keys = k.KeyBuffer;
  RunPicture before;
  const bool opening = !shownBefore && k.Started && !keys.empty() && keys.front() == 'm' &&
                       !s.run.Paused;
  if (opening) before = RunPicture::Now(s, k);
  const double t = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.model.SimTime != t) watch.stepTimes.push_back(s.model.SimTime);
  if (opening && s.measure.screenShown) watch.beforeOpen.push_back(before);
  if (s.measure.screenShown) {
    // The whole picture once; the times of every tick.
    if (watch.whileShown.empty()) watch.whileShown.push_back(RunPicture::Now(s, k));
    watch.shownTimes.push_back(s.model.SimTime);
  }
  if (shownBefore && !s.measure.screenShown) watch.afterClose.push_back(RunPicture::Now(s, k));
}

int RunWatched(Program& p, ScreenWatch& w, const std::vector<std::string>& args) {
  iotest::WorkingDir cwd(p.workDir.path());
  sim::ResetSimulationState(p.sim, args);
  return kernel::RunApplication(
      p.kernel, p.backend, [&p] { sim::StartRun(p.sim, p.kernel); },
      [&p, &w] { WatchingStep(p.sim, p.kernel, w); });
}

TEST(MeasurementScreen, KeyMShowsItAndAnyKeyBringsBackTheRunExactly) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  // Two round trips: closed by the Left arrow (which must not also slow the run down) and by
  // "s" (which must not also save a snapshot), with the run going on in between.
  p.backend.PushText("m", kernel::WindowId::Main, kT0 + 6 * kSecond);
  p.backend.PushKey(kernel::kVkLeft, 0, kernel::WindowId::Main, kT0 + 7 * kSecond);
  p.backend.PushText("m", kernel::WindowId::Main, kT0 + 8 * kSecond);
  p.backend.PushText("s", kernel::WindowId::Main, kT0 + 9 * kSecond);
  ScreenWatch w;
  ASSERT_EQ(RunWatched(p, w, {"p.par"}), 0);
  EXPECT_TRUE(p.backend.errors.empty());
  ASSERT_EQ(w.beforeOpen.size(), 2u);
  ASSERT_EQ(w.afterClose.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ExpectSameRun(w.beforeOpen[i], w.afterClose[i]);
  }
  // Shown for a whole second each time, and not one step meanwhile.
  EXPECT_GT(w.shownTimes.size(), 100u);
  for (double t : w.shownTimes)
    EXPECT_TRUE(t == w.beforeOpen[0].simTime || t == w.beforeOpen[1].simTime);
  EXPECT_EQ(p.sim.run.FrameDelay, 32);
  EXPECT_EQ(p.sim.run.SnapshotCount, 0);
  // The run went on after each return.
  EXPECT_GT(w.stepTimes.back(), w.afterClose[1].simTime);
  EXPECT_GT(w.afterClose[1].simTime, w.afterClose[0].simTime);

  // The screen is black with the result in light green at the bottom.
  ASSERT_EQ(w.whileShown.size(), 1u);
  const RunPicture& shown = w.whileShown.front();
  EXPECT_NE(w.beforeOpen[0].pixels, shown.pixels);
  const kernel::Surface& screen = p.kernel.surface;
  const int width = screen.MaxX() + 1;
  const Color green = screen.palette.Palette[screen.palette.LightGreen];
  int greenAtBottom = 0;
  for (int y = screen.MaxY() - 30; y <= screen.MaxY(); ++y)
    for (int x = 0; x < width; ++x) greenAtBottom += shown.pixels[y * width + x] == green;
  EXPECT_GT(greenAtBottom, 100);
}

TEST(MeasurementScreen, ResultLineAfterARunAndANewSeriesAfterEsc) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  p.backend.quitDelayMicros = 12 * kSecond;  // about 18 simulated days
  ASSERT_EQ(p.Run({"p.par"}), 0);
  // The factor in force, as the measured one is written (the run's own line rounds it to 3).
  const std::string line = sim::ResultLine(p.sim.measure, p.sim.model.LightSpeed);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      line, m, std::regex(R"(Gemessen aus (\d+) Verfinsterungen: cSim = c/2\.50 \(eingestellt: c/2\.50\))")))
      << line;
  // An eclipse a revolution of about 1.77 days; of its start and its end the one the Earth can
  // see (the other falls while Io is behind Jupiter's disc) in the fit.
  EXPECT_NEAR(std::stoi(m[1]), p.sim.model.SimTime / 1.7699, 1.5);
  EXPECT_NEAR(static_cast<double>(p.sim.measure.fit.Count()), p.sim.model.SimTime / 1.7699, 2.5);

  // Esc and the same answers again: the series starts afresh.
  Program q;
  iotest::WriteFile(q.exeDir / "p.par", kSampleParams);
  q.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, kT0 + 12 * kSecond);
  q.answerAt = kT0 + 12 * kSecond + 100'000;
  q.Answer();
  q.Answer();
  q.Answer();
  q.backend.quitDelayMicros = 5 * kSecond;
  ASSERT_EQ(q.Run({"p.par"}), 0);
  // The parameter file's factor comes back rounded as the default answer.
  const std::string again = sim::ResultLine(q.sim.measure, q.sim.model.LightSpeed);
  EXPECT_TRUE(std::regex_match(again,
                               std::regex(R"(Gemessen aus \d+ Verfinsterungen: cSim = c/3\.00 \(eingestellt: c/3\.00\))")))
      << again;
  EXPECT_NEAR(static_cast<double>(q.sim.measure.fit.Count()), q.sim.model.SimTime / 1.7699, 2.5);
  for (const sim::PlotPoint& e : q.sim.measure.points) {
    EXPECT_GE(e.tObserved, 0);
    EXPECT_LT(e.tObserved, q.sim.model.SimTime);
  }
}

// The legend hides nothing: it goes into a corner with room for a marker between it and the
// nearest point or curve sample, or into a band made above the data. So no marker and no curve
// pixel touches its frame. The runs are ones whose data come close to a corner (a smaller
// room lets them touch it) or fill all four (without the band the legend lies on them).
TEST(MeasurementScreen, TheLegendTouchesNoPointAndNoCurve) {
  struct Case {
    const char* days;
    const char* size;
    const char* factor;
  };
  const Case cases[] = {{"165", "320x256", "0.5"},
                        {"345", "640x480", "2.5"},
                        {"465", "480x360", "0.5"},
                        {"800", "400x700", "2.5"},
                        {"1600", "1280x1024", "2.5"}};
  const kernel::PaletteState& pal = iotest::StartPalette();
  const auto colour = iotest::GifColour;
  const Color frame = colour(pal.LightGray), inside = colour(pal.Black);
  const std::set<Color> data = {colour(pal.LightCyan), colour(pal.Yellow), colour(pal.LightRed)};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " days, " + c.size + ", factor " + c.factor);
    iotest::TempDir dir;
    iotest::WriteFile(dir / "p.par", std::string("Beispiel\nzweite Zeile\n") + c.factor + "\nn\nj\nj\nj\n20\n");
    const iotest::ExeResult r = iotest::RunExecutable(
        fs::path(IO_BINARY_DIR) / "Io", {"--batch", "--days", c.days, "--size", c.size, "--plot", "m.gif", "p.par"},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const iotest::DecodedGif gif = iotest::DecodeGif(dir / "m.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    const int w = gif.width, h = gif.height;
    auto at = [&](int x, int y) { return gif.pixels[static_cast<std::size_t>(y) * w + x]; };
    // The legend's frame: the one light grey rectangle with black inside it (the axes meet in
    // a corner that opens upwards).
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int y = 0; y + 20 < h && left < 0; ++y) {
      for (int x = 0; x + 40 < w; ++x) {
        if (at(x, y) != frame || at(x + 1, y + 1) != inside) continue;
        bool edges = true;
        for (int i = 0; edges && i < 40; ++i) edges = at(x + i, y) == frame;
        for (int i = 0; edges && i < 20; ++i) edges = at(x, y + i) == frame;
        if (!edges) continue;
        left = x;
        top = y;
        for (right = x; right + 1 < w && at(right + 1, y) == frame; ++right) {
        }
        for (bottom = y; bottom + 1 < h && at(x, bottom + 1) == frame; ++bottom) {
        }
        break;
      }
    }
    ASSERT_GE(left, 1) << "no legend";
    ASSERT_GE(top, 1);
    ASSERT_LT(right + 1, w);
    ASSERT_LT(bottom + 1, h);
    for (int y = top - 1; y <= bottom + 1; ++y) {
      for (int x = left - 1; x <= right + 1; ++x) {
        if (x >= left && x <= right && y >= top && y <= bottom) continue;
        EXPECT_EQ(data.count(at(x, y)), 0u) << "beside the legend at " << x << "," << y;
      }
    }
  }
}

TEST(Series, ALongRunKeepsAllEclipsesInTheFitAndAnEvenSpreadForThePlot) {
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, {});
  sim::SetModelConstants(s.model);
  s.model.LightSpeed = 172.8 / 1000;
  for (int i = 0; i < 20; ++i) {
    const double from = s.model.SimTime;
    s.model.SimTime += 1000;
    sim::CollectStepEvents(s.measure, s.log, k, s.model, from, i == 0);
  }
  // Two eclipse timings a revolution of about 1.7699 days, seen after a delay of 24 to 36 days;
  // one of them while Io is behind Jupiter's disc (the shadow and the disc overlap on Io's
  // orbit), which is not measured.
  EXPECT_NEAR(s.measure.fit.Count(), 20000 / 1.7699, 25);
  EXPECT_NEAR(static_cast<double>(s.measure.hiddenEclipses), 20000 / 1.7699, 25);
  const sim::Measurement m = sim::CurrentMeasurement(s.measure);
  ASSERT_TRUE(m.valid);
  EXPECT_NEAR(m.factor, 1000, 1e-3);
  const auto& points = s.measure.points;
  ASSERT_GT(points.size(), sim::kMaxPlotPoints / 2);
  ASSERT_LE(points.size(), sim::kMaxPlotPoints);
  EXPECT_LT(points.front().tObserved, 10);
  EXPECT_GT(points.back().tObserved, 20000 - 20 * 1.7699);
  // Every stride-th visible eclipse, one a revolution (where the visible one changes from the
  // end to the start, one revolution may give two or none): stride revolutions apart, give or
  // take one, and as many periods in time, which the delay's change stretches by up to
  // vRel/cSim, 0.091 here.
  const auto stride = static_cast<std::int32_t>(s.measure.pointStride);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const std::int32_t revolutions = points[i].n - points[i - 1].n;
    EXPECT_NEAR(revolutions, stride, 1);
    EXPECT_NEAR(points[i].tObserved - points[i - 1].tObserved, 1.7699 * revolutions,
                0.1 * 1.7699 * revolutions + 0.15);
  }
  EXPECT_EQ(s.measure.recent.size(), sim::kRecentEvents);
  EXPECT_GT(s.measure.recent.back().tObserved, 19990);
}

// Runs the series along `legs` (times to step to, in steps of `step`) as the run loop does.
struct SeriesRun {
  sim::Simulation s;
  kernel::Kernel k;
  int eventsMet = 0;
  SeriesRun(double factor, double step, const std::vector<double>& legs) {
    sim::ResetSimulationState(s, {});
    sim::SetModelConstants(s.model);
    s.model.LightSpeed = 172.8 / factor;
    bool first = true;
    for (double to : legs) {
      while (s.model.SimTime != to) {
        const double from = s.model.SimTime;
        s.model.SimTime = to > from ? std::min(to, from + step) : std::max(to, from - step);
        sim::CollectStepEvents(s.measure, s.log, k, s.model, from, first);
        first = false;
        eventsMet += static_cast<int>(sim::FindEvents(s.model, s.model.LightSpeed, from,
                                                      s.model.SimTime).size());
      }
    }
  }
};

TEST(Series, AnEclipseCountsOnceAndATimingSeenAgainEntersOnce) {
  struct Case {
    const char* name;
    double factor;
    bool seenAgain;  // vRel/cSim above 1: the perceived Io runs back over some eclipses
  };
  const std::vector<Case> cases = {{"factor 2.5", 2.5, false}, {"factor 60000", 60000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesRun straight(c.factor, 0.05, {60});
    // Back and forth over most of it, in steps that end elsewhere.
    const SeriesRun again(c.factor, 0.07, {40, 5, 50, 30, 60});
    // The eclipses of one search over the whole span: each revolution once, every timing.
    // The fit takes the timings the Earth can see.
    std::set<std::int64_t> revolutions;
    int timings = 0, visible = 0;
    for (const sim::IoEvent& e : sim::FindEvents(straight.s.model, 172.8 / c.factor, 0, 60)) {
      if (!sim::IsEclipse(e.kind)) continue;
      ++timings;
      if (!e.visible) continue;
      revolutions.insert(e.n);
      ++visible;
    }
    if (c.seenAgain)
      EXPECT_GT(timings, 2 * static_cast<int>(revolutions.size()) + 2);
    else
      EXPECT_NEAR(timings, 2 * static_cast<int>(revolutions.size()), 1);
    const sim::Measurement a = sim::CurrentMeasurement(straight.s.measure);
    const sim::Measurement b = sim::CurrentMeasurement(again.s.measure);
    ASSERT_TRUE(a.valid) << static_cast<int>(a.reason);
    ASSERT_TRUE(b.valid) << static_cast<int>(b.reason);
    EXPECT_EQ(a.eclipses, static_cast<int>(revolutions.size()));
    EXPECT_EQ(a.timings, visible);
    EXPECT_EQ(static_cast<int>(straight.s.measure.hiddenEclipses), timings - visible);
    EXPECT_GT(again.eventsMet, 2 * straight.eventsMet) << "the second run met them again";
    EXPECT_EQ(b.eclipses, a.eclipses);
    EXPECT_EQ(b.timings, a.timings);
    EXPECT_EQ(again.s.measure.points.size(), straight.s.measure.points.size());
    EXPECT_NEAR(b.factor / a.factor, 1, 1e-9);
    EXPECT_NEAR(b.period, a.period, 1e-12);
    EXPECT_EQ(sim::ResultLine(again.s.measure, again.s.model.LightSpeed),
              sim::ResultLine(straight.s.measure, straight.s.model.LightSpeed));
  }
}

TEST(EventLog, ARestartWritesOnIntoTheSameFile) {
  Program p;
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  p.backend.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Main, kT0 + 4 * kSecond);
  p.answerAt = kT0 + 4 * kSecond + 100'000;
  p.Answer();
  p.Answer();
  p.Answer();
  p.backend.quitDelayMicros = 3 * kSecond;
  std::string error;
  ASSERT_TRUE(sim::OpenEventLog(p.sim.log, (p.workDir / "log.csv").string(), error)) << error;
  ASSERT_EQ(p.Run({"p.par"}), 0);
  // Flushed row by row: all there before the log is closed.
  std::ifstream in(p.workDir / "log.csv", std::ios::binary);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  sim::CloseEventLog(p.sim.log);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], std::string(sim::kEventLogHeader) + ",visible");
  int restarts = 0, headers = 0;
  double previous = -1;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    headers += rows[i] == rows[0];
    const std::string rest = rows[i].substr(rows[i].find(',') + 1);
    const double t = std::stod(rest.substr(rest.find(',') + 1));
    if (t < previous) ++restarts;
    previous = t;
  }
  EXPECT_EQ(headers, 0);
  EXPECT_EQ(restarts, 1);
}

// The fit says why it has no result as a code; the screen and the result line word it.
TEST(ReasonTextTest, EveryReasonHasItsSentence) {
  struct Case {
    sim::NoMeasurement reason;
    const char* text;
  };
  const Case cases[] = {
      {sim::NoMeasurement::None, ""},
      {sim::NoMeasurement::TooFewEclipses, "Keine Messung: weniger als 3 Verfinsterungen gesehen"},
      {sim::NoMeasurement::DistanceUnchanged,
       "Keine Messung: der Abstand Erde-Jupiter hat sich nicht genug ge\xE4ndert"},
      {sim::NoMeasurement::TimesUnusable, "Keine Messung: die Zeiten lassen keine Messung zu"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::ReasonText(c.reason), c.text);
  sim::MeasureState empty;
  EXPECT_EQ(sim::ResultLine(empty, 0.1728), cases[1].text);
}

}  // namespace
