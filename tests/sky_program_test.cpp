// An interactive run in the real sky, the whole program on the headless backend: the events of
// the real dates reach the run, and the picture shows the step's date and time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/palette.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/physics/sky.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;

struct SkyRun {
  kernel::Kernel k;
  sim::Simulation s;
  iotest::TempDir dir;

  // Runs the program on the answers of a parameter file (factor 1, inertial view, 96 steps a
  // day) for about three seconds of its clock; skyDate empty: the idealised model.
  void Run(const std::string& skyDate) {
    iotest::WriteFile(dir / "p.par", "Himmel\n\n1\nn\nj\nj\nn\n96\n");
    kernel::HeadlessBackend backend(1024, 768);
    backend.exePath = (dir / "Io").string();
    backend.quitDelayMicros = 3'000'000;
    sim::Options options;
    options.parameterFile = (dir / "p.par").string();
    if (!skyDate.empty()) {
      ASSERT_TRUE(sim::sky::ParseSkyDate(skyDate, options.skyStart));
      options.skyDate = skyDate;
    }
    iotest::WorkingDir cwd(dir.path());
    ASSERT_EQ(sim::RunProgramWithOptions(s, k, backend, options), 0);
  }

  // Pixels other than the background in the band of the line under the key legend (a text at
  // y stands on the line above y).
  int LitPixelsUnderTheLegend() const {
    const kernel::Canvas& c = k.surface.canvas;
    const int top = 6 * k.surface.LineHeight, bottom = 7 * k.surface.LineHeight;
    const kernel::Color black = kernel::PaletteColor(k.surface, k.surface.palette.Black);
    int lit = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 150; ++x) lit += c.GetPixel(x, y) != black;
    return lit;
  }
};

TEST(SkyProgram, AnInteractiveRunMeetsTheRealEclipseAndShowsTheDate) {
  SkyRun run;
  // 9 November 1676, from 16:00 UT: the emersion Paris saw comes at 17:13:08 UT.
  run.Run("1676-11-09T16:00");
  const sim::ModelState& m = run.s.model;
  ASSERT_TRUE(m.Sky);
  EXPECT_NEAR(m.SkyEpoch, sim::sky::JulianDay(1676, 11, 9, 16) + 18.0 / 86400, 2.0 / 86400);
  ASSERT_GT(m.SimTime, 0.1) << "the run made too few steps";
  bool seen = false;
  for (const sim::IoEvent& e : run.s.measure.recent)
    if (e.kind == sim::EventKind::EclipseEnd) {
      seen = true;
      EXPECT_NEAR(e.tObserved * 1440, 73.14, 0.1);  // 17:13:08 UT less 16:00 UT, in minutes
    }
  EXPECT_TRUE(seen);
  EXPECT_GT(run.LitPixelsUnderTheLegend(), 100);
}

// The information line's day is the day of the picture: drawing the date of that day again
// changes no pixel. 96 steps a day: a step is 15 minutes of the date.
TEST(SkyProgram, ThePicturesDateIsTheInformationLinesDay) {
  SkyRun run;
  run.Run("1676-11-09T16:00");
  const sim::ModelState& m = run.s.model;
  ASSERT_GT(m.SimTime, 0.1) << "the run made too few steps";
  const std::string line = sim::InformationLine(run.s, run.k);
  ASSERT_EQ(line.rfind("Tag ", 0), 0u) << line;
  // The line gives the day to four decimals; the steps lie on whole quarter hours.
  const double day = std::round(std::stod(line.substr(4)) * 96) / 96;
  const std::string date =
      sim::sky::MinuteText(sim::sky::CivilFromJulianDay(sim::sky::UTFromTT(m.SkyEpoch + day))) + " UT";
  kernel::Surface again = run.k.surface;
  sim::ShowSkyTime(again, run.s.scene, date);
  EXPECT_TRUE(again.canvas.pixels == run.k.surface.canvas.pixels) << date << " is not the date shown";
}

TEST(SkyProgram, TheRunStopsAtTheSkysLastMomentWithANotice) {
  // Half an hour before the end of 2999-12-31: the run stops there, paused, and says so.
  SkyRun run;
  run.Run("2999-12-31T23:30");
  EXPECT_NEAR(run.s.model.SimTime * 1440, 30, 0.01);
  EXPECT_TRUE(run.s.run.Paused);
  bool noticed = false;
  for (const kernel::Notice& n : run.k.notices.notices)
    noticed = noticed || n.text.find("2999-12-31") != std::string::npos;
  EXPECT_TRUE(noticed);
}

TEST(SkyProgram, TheIdealisedRunShowsNoDate) {
  SkyRun run;
  run.Run("");
  EXPECT_FALSE(run.s.model.Sky);
  EXPECT_EQ(run.LitPixelsUnderTheLegend(), 0);
}

}  // namespace
