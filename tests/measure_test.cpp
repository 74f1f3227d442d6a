// The measurement screen and the eclipse series in whole program runs on the headless backend,
// and the screen as the batch run saves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/presentation/measure.h"
#include "simulation/physics/events.h"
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

// The plot of a batch run in `dir` on its p.par, decoded; `args` come before the file.
iotest::DecodedGif BatchPlot(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "--batch");
  args.insert(args.end(), {"--plot", "m.gif", "p.par"});
  const iotest::ExeResult r = iotest::RunExecutable(fs::path(IO_BINARY_DIR) / "Io", args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return iotest::DecodeGif(dir / "m.gif");
}

// A rectangle of pixels, its edges included.
struct Frame {
  int left = -1, top = -1, right = -1, bottom = -1;
  bool Contains(int x, int y, int margin) const {
    return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
  }
};

// The legend's frame: the one rectangle of `frame` colour with `inside` colour in it (the axes
// meet in a corner that opens upwards).
Frame LegendFrame(const iotest::DecodedGif& gif, Color frame, Color inside) {
  const int w = gif.width, h = gif.height;
  auto at = [&](int x, int y) { return gif.pixels[static_cast<std::size_t>(y) * w + x]; };
  Frame f;
  for (int y = 0; y + 20 < h; ++y) {
    for (int x = 0; x + 40 < w; ++x) {
      if (at(x, y) != frame || at(x + 1, y + 1) != inside) continue;
      bool edges = true;
      for (int i = 0; edges && i < 40; ++i) edges = at(x + i, y) == frame;
      for (int i = 0; edges && i < 20; ++i) edges = at(x, y + i) == frame;
      if (!edges) continue;
      f.left = x;
      f.top = y;
      for (f.right = x; f.right + 1 < w && at(f.right + 1, y) == frame; ++f.right) {
      }
      for (f.bottom = y; f.bottom + 1 < h && at(x, f.bottom + 1) == frame; ++f.bottom) {
      }
      return f;
    }
  }
  return f;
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
    const iotest::DecodedGif gif = BatchPlot(dir.path(), {"--days", c.days, "--size", c.size});
    ASSERT_TRUE(gif.ok) << gif.error;
    const int w = gif.width, h = gif.height;
    auto at = [&](int x, int y) { return gif.pixels[static_cast<std::size_t>(y) * w + x]; };
    const Frame legend = LegendFrame(gif, frame, inside);
    const int left = legend.left, top = legend.top, right = legend.right, bottom = legend.bottom;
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

// A visible eclipse of the log, as the plot takes it.
struct LoggedEclipse {
  bool start;
  double n, t, distance;
};

std::vector<LoggedEclipse> LoggedEclipses(const fs::path& csv) {
  std::vector<LoggedEclipse> out;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      f.push_back(line.substr(from, comma - from));
    f.push_back(line.substr(from));
    if (f[0] != "eclipse_start" && f[0] != "eclipse_end") continue;
    if (f.back() == "0") continue;  // not visible from the Earth: neither fitted nor plotted
    out.push_back({f[0] == "eclipse_start", std::stod(f[1]), std::stod(f[2]), std::stod(f[4])});
  }
  return out;
}

// The least-squares fit t = T0 (one for starts, one for ends) + n P + D k, by the normal
// equations: {T0 start, T0 end, P, k}.
std::array<long double, 4> FitEclipses(const std::vector<LoggedEclipse>& ev) {
  long double a[4][5] = {};
  for (const LoggedEclipse& e : ev) {
    const long double row[5] = {e.start ? 1.0L : 0.0L, e.start ? 0.0L : 1.0L, e.n, e.distance, e.t};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 5; ++j) a[i][j] += row[i] * row[j];
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    for (int j = 0; j < 5; ++j) std::swap(a[c][j], a[pivot][j]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const long double f = a[r][c] / a[c][c];
      for (int j = 0; j < 5; ++j) a[r][j] -= f * a[c][j];
    }
  }
  return {a[0][4] / a[0][0], a[1][4] / a[1][1], a[2][4] / a[2][2], a[3][4] / a[3][3]};
}

// At every length each pixel column of the plot marks how far its eclipses reach: the
// highest start from above in cyan, the lowest end from below in yellow, and the prediction
// k·D(t), D the model's distance at the time, in red over the column's eclipses. The extents come from the log and a fit of its
// own; the columns from the axes (the data span the width less 2 % at each side); the rows
// from the highest start and the lowest end of all. 800 days draw one marker an eclipse,
// whose wings reach `wing` columns aside; longer runs a range a column.
TEST(MeasurementScreen, EachColumnMarksTheRangeOfItsEclipsesAtEveryLength) {
  struct Case {
    const char* days;
    int wing;
  };
  const Case cases[] = {{"800", 3}, {"2000", 3}, {"4000", 0}, {"100000", 0}};
  const kernel::PaletteState& pal = iotest::StartPalette();
  const Color cyan = iotest::GifColour(pal.LightCyan), yellow = iotest::GifColour(pal.Yellow),
              red = iotest::GifColour(pal.LightRed), grey = iotest::GifColour(pal.LightGray);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " days");
    iotest::TempDir dir;
    iotest::WriteFile(dir / "p.par", "Beispiel\nzweite Zeile\n1000\nn\nj\nj\nj\n20\n");
    const iotest::DecodedGif gif =
        BatchPlot(dir.path(), {"--days", c.days, "--size", "1280x1024", "--log", "e.csv"});
    ASSERT_TRUE(gif.ok) << gif.error;
    const int w = gif.width, h = gif.height;
    auto at = [&](int x, int y) { return gif.pixels[static_cast<std::size_t>(y) * w + x]; };
    const Frame legend = LegendFrame(gif, grey, iotest::GifColour(pal.Black));
    ASSERT_GE(legend.left, 0) << "no legend";
    // How far a marker reaches from its point: the rows of the start marker in the legend, and
    // its tip, next to the point, which stays empty.
    int marker = 1;
    for (int y = legend.top; y <= legend.bottom; ++y) {
      bool any = false;
      for (int x = legend.left; x <= legend.right; ++x) any = any || at(x, y) == cyan;
      marker += any;
    }
    ASSERT_GE(marker, 3);
    // The x axis: the longest light grey line, from the y axis to the plot's right edge.
    int axisLeft = 0, axisRight = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w;) {
        int end = x;
        while (end < w && at(end, y) == grey) ++end;
        if (end - x > axisRight - axisLeft + 1) {
          axisLeft = x;
          axisRight = end - 1;
        }
        x = end + 1;
      }
    ASSERT_GT(axisRight - axisLeft, w / 2);

    // Each column's topmost and bottommost pixel of a colour, the legend left out.
    struct Extent {
      int top = INT_MAX, bottom = INT_MIN;
      bool Empty() const { return top > bottom; }
    };
    auto columns = [&](Color colour) {
      std::vector<Extent> e(static_cast<std::size_t>(w));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (at(x, y) == colour && !legend.Contains(x, y, 1)) {
            e[x].top = std::min(e[x].top, y);
            e[x].bottom = std::max(e[x].bottom, y);
          }
      return e;
    };
    const std::vector<Extent> cyans = columns(cyan), yellows = columns(yellow), reds = columns(red);

    const std::vector<LoggedEclipse> ev = LoggedEclipses(dir / "e.csv");
    ASSERT_GT(ev.size(), 400u);  // about one visible timing a revolution
    const auto [t0Start, t0End, period, k] = FitEclipses(ev);
    ASSERT_NEAR(k * 172.8, 1000, 1);  // the factor of the file
    auto lateness = [&, t0Start = t0Start, t0End = t0End, period = period](const LoggedEclipse& e) {
      return static_cast<double>(e.t - (e.start ? t0Start : t0End) - e.n * period);
    };
    double tMin = ev[0].t, tMax = tMin, highest = lateness(ev[0]), lowest = highest;
    for (const LoggedEclipse& e : ev) {
      tMin = std::min(tMin, e.t);
      tMax = std::max(tMax, e.t);
      if (e.start) highest = std::max(highest, lateness(e));
      if (!e.start) lowest = std::min(lowest, lateness(e));
    }
    const long double pad = (tMax - tMin) * 0.02L, x0 = tMin - pad, x1 = tMax + pad;
    auto column = [&](double t) {
      return static_cast<int>(std::nearbyint((t - x0) * (axisRight - axisLeft) / (x1 - x0) + axisLeft));
    };
    // The highest start's marker tops the cyan, the lowest end's marker bottoms the yellow.
    int top = INT_MAX, bottom = INT_MIN;
    for (int x = 0; x < w; ++x) {
      top = std::min(top, cyans[x].top);
      bottom = std::max(bottom, yellows[x].bottom);
    }
    const double yHigh = top + marker, yLow = bottom - marker;
    auto row = [&](double v) { return yHigh + (highest - v) / (highest - lowest) * (yLow - yHigh); };

    struct Column {
      double startMax = -1e300, endMin = 1e300, curveMax = -1e300, curveMin = 1e300;
    };
    std::vector<Column> exact(static_cast<std::size_t>(w));
    const sim::ModelConstants orbits = sim::StandardConstants();
    for (const LoggedEclipse& e : ev) {
      const int x = column(e.t);
      ASSERT_GE(x, axisLeft);
      ASSERT_LE(x, axisRight);
      Column& col = exact[x];
      if (e.start) col.startMax = std::max(col.startMax, lateness(e));
      if (!e.start) col.endMin = std::min(col.endMin, lateness(e));
      const double curve = static_cast<double>(k) * sim::EarthJupiterDistance(orbits, e.t);
      col.curveMax = std::max(col.curveMax, curve);
      col.curveMin = std::min(col.curveMin, curve);
    }
    // Within a pixel and a column of what the data say (the log's times are rounded), and
    // how far a colour may go allowing a column's neighbours as far as the markers' wings
    // reach. Where the kinds' outer ends and the prediction meet they take turns by column,
    // so the prediction shows within a marker of its place.
    const double tolerance = 1.5;
    int bad = 0, startColumns = 0, endColumns = 0;
    std::string first;
    auto fail = [&](int x, const std::string& what) {
      if (bad++ < 5) first += " column " + std::to_string(x) + ": " + what;
    };
    for (int x = axisLeft + 1; x < axisRight; ++x) {
      double nearStart = -1e300, nearEnd = 1e300;
      for (int n = std::max(0, x - c.wing - 1); n <= std::min(w - 1, x + c.wing + 1); ++n) {
        nearStart = std::max(nearStart, exact[n].startMax);
        nearEnd = std::min(nearEnd, exact[n].endMin);
      }
      Extent cy, ye, re;  // over the column and its two neighbours
      for (int n = x - 1; n <= x + 1; ++n) {
        cy.top = std::min(cy.top, cyans[n].top);
        ye.bottom = std::max(ye.bottom, yellows[n].bottom);
        re.top = std::min(re.top, reds[n].top);
        re.bottom = std::max(re.bottom, reds[n].bottom);
      }
      const Column& col = exact[x];
      if (col.startMax > -1e300) {
        ++startColumns;
        if (cy.top > row(col.startMax) - marker + tolerance) fail(x, "starts reach higher than the cyan");
      }
      if (!cyans[x].Empty() && (nearStart == -1e300 || cyans[x].top < row(nearStart) - marker - tolerance))
        fail(x, "cyan above every start near it");
      if (col.endMin < 1e300) {
        ++endColumns;
        if (ye.bottom < row(col.endMin) + marker - tolerance) fail(x, "ends reach lower than the yellow");
      }
      if (!yellows[x].Empty() && (nearEnd == 1e300 || yellows[x].bottom > row(nearEnd) + marker + tolerance))
        fail(x, "yellow below every end near it");
      // A line leaves out its last pixel, so the curve may stop a column short of the last eclipse.
      if (col.curveMax > -1e300 && x != column(tMax) &&
          (re.top > row(col.curveMax) + marker + tolerance ||
           re.bottom < row(col.curveMin) - marker - tolerance))
        fail(x, "the prediction misses its eclipses' k·D");
    }
    EXPECT_EQ(bad, 0) << first;
    // Each kind is seen about half of the time (the other half it is behind the disc).
    EXPECT_GT(startColumns, (axisRight - axisLeft) / 8);
    EXPECT_GT(endColumns, (axisRight - axisLeft) / 8);
  }
}

TEST(Series, ALongRunKeepsAllEclipsesInTheFitAndInThePlot) {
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
  EXPECT_EQ(points.size(), static_cast<std::size_t>(s.measure.fit.Count()));
  EXPECT_EQ(s.measure.plotShift, 0);
  EXPECT_LT(points.front().tObserved, 10);
  EXPECT_GT(points.back().tObserved, 20000 - 20 * 1.7699);
  EXPECT_EQ(s.measure.recent.size(), sim::kRecentEvents);
  EXPECT_GT(s.measure.recent.back().tObserved, 19990);
}

// Past its bound the plot's series keeps, for each kind and each stretch of 2^plotShift
// revolutions, the lowest and the highest of them: the range every stretch of time spans.
TEST(Series, BeyondItsBoundThePlotKeepsTheExtremesOfEveryStretch) {
  sim::MeasureState measure;
  measure.sky = true;  // ranked by the light time, which needs no fit
  auto delay = [](int n, bool start) {
    return std::sin(0.013 * n) + 0.3 * std::sin(2.1 * n + (start ? 0 : 1)) + (start ? 0.01 : 0);
  };
  const int revolutions = static_cast<int>(sim::kMaxPlotPoints) * 3 / 2 + 12345;
  for (int n = 0; n < revolutions; ++n)
    for (bool start : {true, false})
      sim::AddPlotPoint(measure, {1.7699 * n + (start ? 0 : 0.1), n, start, delay(n, start)});
  const auto& points = measure.points;
  ASSERT_LE(points.size(), sim::kMaxPlotPoints);
  ASSERT_GE(measure.plotShift, 2);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                             [](const auto& a, const auto& b) { return a.tObserved < b.tObserved; }));
  const int group = 1 << measure.plotShift;
  std::map<std::pair<bool, int>, std::pair<double, double>> kept;
  for (const sim::PlotPoint& p : points) {
    ASSERT_EQ(p.delay, delay(p.n, p.start)) << "a point that was not added";
    auto [it, added] = kept.try_emplace({p.start, p.n / group}, p.delay, p.delay);
    it->second.first = std::min(it->second.first, p.delay);
    it->second.second = std::max(it->second.second, p.delay);
  }
  int checked = 0;
  for (bool start : {true, false})
    for (int g = 0; g * group < revolutions; ++g) {
      double lo = 1e300, hi = -1e300;
      for (int n = g * group; n < std::min(revolutions, (g + 1) * group); ++n) {
        lo = std::min(lo, delay(n, start));
        hi = std::max(hi, delay(n, start));
      }
      const auto it = kept.find({start, g});
      ASSERT_NE(it, kept.end()) << g;
      ASSERT_EQ(it->second.first, lo) << g;
      ASSERT_EQ(it->second.second, hi) << g;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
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

namespace {

// In the real sky the table gives dates in UT and how late each eclipse comes by the mean
// period since the first of its kind: from the afternoon of 23 August 1676 (the emersion
// that evening is the first), the emersion of 9 November comes about ten minutes late.
TEST(MeasurementTable, TheSkyShowsDatesAndMinutesLateRoemersTenMinutes) {
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, {});
  s.model.Sky = true;
  s.model.SkyEpoch = sim::sky::TTFromUT(sim::sky::JulianDay(1676, 8, 23, 12));
  s.model.LightSpeed = sim::sky::kLightSpeed;
  for (int day = 0; day < 79; ++day) {
    const double from = s.model.SimTime;
    s.model.SimTime = std::min(78.25, from + 1);
    sim::CollectStepEvents(s.measure, s.log, k, s.model, from, day == 0);
  }
  const sim::IoEvent* emersion = nullptr;
  for (const sim::IoEvent& e : s.measure.recent)
    if (e.kind == sim::EventKind::EclipseEnd) emersion = &e;
  ASSERT_NE(emersion, nullptr);
  const std::vector<std::string> cells = sim::TableCells(s.measure, *emersion);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], "Verfinsterung Ende");
  EXPECT_EQ(cells[2].substr(0, 15), "1676-11-09 17:1") << cells[2];
  const double late = std::stod(cells[3]);
  EXPECT_GT(late, 8.5) << cells[3];
  EXPECT_LT(late, 11) << cells[3];
  // An occultation has no lateness; the first eclipse of its kind none to speak of.
  for (const sim::IoEvent& e : s.measure.recent)
    if (!sim::IsEclipse(e.kind)) EXPECT_EQ(sim::TableCells(s.measure, e)[3], "");

  // The idealised model keeps its days.
  sim::MeasureState plain;
  sim::IoEvent e;
  e.kind = sim::EventKind::EclipseStart;
  e.n = 12;
  e.tObserved = 21.5;
  e.delay = 0.0291;
  EXPECT_EQ(sim::TableCells(plain, e),
            (std::vector<std::string>{"Verfinsterung Anfang", "12", "21.50000", "0.02910"}));
}

}  // namespace
