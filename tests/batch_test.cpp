// The executable's batch run without a display: the result line, the event log and the plot.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "kernel/drawing/canvas.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/surface.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/run/eventlog.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExe = fs::path(IO_BINARY_DIR) / "Io";
// Factor 2.5, co-rotating, both rows, 20 steps per day.
const char kSampleParams[] = "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n";

using Result = iotest::ExeResult;
using iotest::ReadFile;

Result RunIo(const std::vector<std::string>& args, const fs::path& cwd) {
  return iotest::RunExecutable(kExe, args, cwd);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// The first eclipse start seen from the Earth at factor 2.5, solved in closed form:
// t - D(t)/c = (2 pi n - H) / (wIo - wJ) with n = 0, by fixed-point iteration.
std::string FirstEclipseStartRow() {
  const double wE = 0.017202423838958484, wJ = 0.0014467976315356169, wIo = 3.549822207446094;
  const double c = 172.8 / 2.5;
  auto distance = [&](double t) {
    return std::sqrt(1 + 5.2 * 5.2 - 2 * 5.2 * std::cos((wE - wJ) * t));
  };
  const double emitted = -std::asin(1 / 5.91) / (wIo - wJ);
  double t = emitted;
  for (int i = 0; i < 60; ++i) t = emitted + distance(t) / c;
  char row[200];
  std::snprintf(row, sizeof row, "eclipse_start,0,%.9f,%.9f,%.9f,%.9f", t, t - distance(t) / c,
                distance(t), distance(t) / c);
  return row;
}

TEST(Batch, PrintsTheResultWritesTheLogAndThePlotWithoutADisplay) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  const Result r = RunIo({"--batch", "--days", "60", "--size", "640x480", "--log", "ereignisse.csv",
                          "--plot", "messung.gif", "p.par"},
                         dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.out, m,
      std::regex("Gemessen aus (\\d+) Verfinsterungen: cSim = c/2\\.50 \\(eingestellt: c/2\\.50\\)\n")))
      << r.out;

  const std::vector<std::string> rows = Lines(ReadFile(dir / "ereignisse.csv"));
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ(rows[0], "event,n,t_observed,t_emitted,distance_au,delay_days,visible");
  // Io is behind Jupiter's disc when this eclipse starts: not to be seen.
  EXPECT_EQ(rows[2], FirstEclipseStartRow() + ",0");
  EXPECT_EQ(rows[1].substr(0, 20), "occultation_start,0,");
  // Every event once, in the order of the run; an eclipse is a revolution's start and end.
  std::set<std::string> eclipses;
  double previous = -1;
  std::set<std::string> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string kind = rows[i].substr(0, rows[i].find(','));
    const std::string rest = rows[i].substr(kind.size() + 1);
    const double t = std::stod(rest.substr(rest.find(',') + 1));
    EXPECT_GT(t, previous) << rows[i];
    EXPECT_LT(t, 60);
    previous = t;
    EXPECT_TRUE(seen.insert(kind + "," + rest.substr(0, rest.find(','))).second) << rows[i];
    if (kind.rfind("eclipse_", 0) == 0) eclipses.insert(rest.substr(0, rest.find(',')));
  }
  EXPECT_EQ(std::to_string(eclipses.size()), m[1].str());
  EXPECT_EQ(seen.size(), rows.size() - 1);

  const iotest::DecodedGif gif = iotest::DecodeGif(dir / "messung.gif");
  ASSERT_TRUE(gif.ok) << gif.error;
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  // Black screen, the result line in light green, the points and the curve of the plot.
  std::map<kernel::Color, int> colours;
  for (kernel::Color c : gif.pixels) ++colours[c];
  kernel::Surface surface;
  kernel::InitPalette(surface);
  const auto& pal = surface.palette;
  auto colour = [&](int index) {  // as the GIF writer takes it from the palette
    const auto& q = pal.PaletteRGB[static_cast<std::size_t>(index)];
    return colours[kernel::MakeColor(q[2], q[1], q[0])];
  };
  EXPECT_GT(colour(pal.Black), 640 * 480 / 2);
  EXPECT_GT(colour(pal.LightGreen), 200) << "result line";
  // The visible eclipses: here mostly their ends, their starts falling behind the disc.
  EXPECT_GT(colour(pal.LightCyan) + colour(pal.Yellow), 200) << "eclipses";
  EXPECT_GT(colour(pal.LightRed), 100) << "predicted curve";
}

// The plot at the sizes a class projector or a small window gives: nothing runs off the edge,
// starts show above the fit line and ends below it, the factor keeps its digits.
TEST(Batch, ThePlotFitsEverySizeAndShowsBothKindsAndTheLine) {
  struct Case {
    const char* size;
    const char* factor;
    const char* result;  // the factors of the result line
  };
  const std::vector<Case> cases = {
      {"1280x1024", "2.5", "cSim = c/2.50 (eingestellt: c/2.50)"},
      {"640x480", "2.5", "cSim = c/2.50 (eingestellt: c/2.50)"},
      {"320x256", "2.5", "cSim = c/2.50 (eingestellt: c/2.50)"},
      {"640x480", "0.001", "cSim = c/0.00100 (eingestellt: c/0.00100)"},
  };
  const kernel::PaletteState& pal = iotest::StartPalette();
  const auto colour = iotest::GifColour;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " factor " + c.factor);
    iotest::TempDir dir;
    iotest::WriteFile(dir / "p.par",
                      std::string("Beispiel\nzweite Zeile\n") + c.factor + "\nn\nj\nj\nj\n20\n");
    const Result r =
        RunIo({"--batch", "--days", "100", "--size", c.size, "--plot", "m.gif", "p.par"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.result), std::string::npos) << r.out;
    const iotest::DecodedGif gif = iotest::DecodeGif(dir / "m.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    const int w = gif.width, h = gif.height;
    auto at = [&](int x, int y) { return gif.pixels[static_cast<std::size_t>(y * w + x)]; };
    // A text or a line cut off at the edge leaves its pixels there.
    for (int x = 0; x < w; ++x)
      for (int y : {0, 1, h - 2, h - 1}) ASSERT_EQ(at(x, y), colour(pal.Black)) << x << "," << y;
    for (int y = 0; y < h; ++y)
      for (int x : {0, 1, w - 2, w - 1}) ASSERT_EQ(at(x, y), colour(pal.Black)) << x << "," << y;
    // Columns with visible eclipses (one kind a revolution: the other falls behind Jupiter's
    // disc) and the fit line through them.
    const kernel::Color cyan = colour(pal.LightCyan), yellow = colour(pal.Yellow),
                        red = colour(pal.LightRed), green = colour(pal.LightGreen);
    int marked = 0, redPixels = 0, greenPixels = 0;
    for (int x = 0; x < w; ++x) {
      bool marker = false, line = false;
      for (int y = 0; y < h; ++y) {
        const kernel::Color p = at(x, y);
        marker = marker || p == cyan || p == yellow;
        if (p == red) line = true, ++redPixels;
        greenPixels += p == green;
      }
      marked += marker && line;
    }
    EXPECT_GT(greenPixels, 100) << "the result line";
    EXPECT_GT(marked, 40);
    EXPECT_GT(redPixels, w / 2) << "the fit line shows";
  }
}

TEST(Batch, TooShortForAResultAndNoPlotAsked) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  const Result r = RunIo({"--batch", "--days", "2", "--size", "320x240", "p.par"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Keine Messung: weniger als 3 Verfinsterungen gesehen\n");
  EXPECT_EQ(r.err, "");
}

TEST(Batch, LogThatCannotBeCreatedStopsBeforeTheRun) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  fs::create_directory(dir / "ordner");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch", "--days", "5", "--log", "fehlt/x.csv", "p.par"},
        std::vector<std::string>{"--log=ordner", "p.par"}}) {
    const Result r = RunIo(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Io: Protokolldatei kann nicht angelegt werden: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "fehlt"));
  EXPECT_TRUE(fs::is_directory(dir / "ordner"));
  EXPECT_TRUE(fs::is_empty(dir / "ordner"));
}

// Where the output cannot go, the run says so and fails, and the log keeps whole rows only.
TEST(Batch, OutputThatCannotBeWrittenFailsTheRunAndLosesNothingElse) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  // A log that fills its file size limit part-way through the run: the run stops there, with
  // the error and no result, as it would on a full disk.
  Result r = iotest::RunExecutable(
      "/bin/sh",
      {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" --batch --days 200 --log l.csv p.par",
       kExe.string()},
      dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Io: E/A-Fehler 27: l.csv\n");
  EXPECT_EQ(r.out, "") << "the run stopped at the error";
  const std::string log = ReadFile(dir / "l.csv");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n') << "no half row";
  const std::vector<std::string> rows = Lines(log);
  EXPECT_GT(rows.size(), 10u);
  for (const std::string& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 6) << row;

  // The result line into a full disk.
  r = iotest::RunExecutable(
      "/bin/sh", {"-c", "exec \"$0\" --batch --days 10 p.par > /dev/full", kExe.string()},
      dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Io: Das Ergebnis kann nicht ausgegeben werden\n");

  // A log that cannot take even its header leaves what was there before in place.
  fs::create_symlink("/dev/full", dir / "voll.csv");
  r = RunIo({"--batch", "--days", "1", "--log", "voll.csv", "p.par"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(fs::is_symlink(dir / "voll.csv"));
}

// An output that is no plain file is never replaced: a link is followed and the file it names
// replaced whole, the link kept; a device or a pipe is written as it is and stays what it was.
TEST(Batch, OutputsFollowLinksAndWriteDevicesAndPipesAsTheyAre) {
  struct Output {
    const char* option;
    bool gif;
  };
  for (const Output& out : {Output{"--plot", true}, Output{"--record", true}, Output{"--log", false}}) {
    SCOPED_TRACE(out.option);
    iotest::TempDir dir, scratch;
    iotest::WriteFile(dir / "p.par", kSampleParams);
    const auto run = [&](const std::string& name) {
      return RunIo({"--batch", "--days", "2", "--size", "64x48", out.option, name, "p.par"}, dir.path());
    };
    // What the output holds when it is whole: a GIF giflib reads, or the log with its rows.
    const auto expectWhole = [&](const std::string& bytes) {
      if (out.gif) {
        iotest::WriteFile(scratch / "check.gif", bytes);
        const iotest::DecodedGif g = iotest::DecodeGif(scratch / "check.gif");
        EXPECT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.width, 64);
        EXPECT_EQ(g.height, 48);
      } else {
        EXPECT_EQ(bytes.rfind(std::string(sim::kEventLogHeader) + ",visible\n", 0), 0u) << bytes;
        EXPECT_GT(std::count(bytes.begin(), bytes.end(), '\n'), 3) << bytes;
        EXPECT_EQ(bytes.back(), '\n');
      }
    };
    if (!iotest::MakeDevice(dir / "null", "null")) GTEST_SKIP() << "making device nodes needs root";
    Result r = run("null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(dir / "null"));

    // A device that takes no byte: said, and the run fails (the log's before the run starts).
    ASSERT_TRUE(iotest::MakeDevice(dir / "full", "full"));
    r = run("full");
    EXPECT_EQ(r.status, out.gif ? 1 : 2);
    EXPECT_NE(r.err.find("Kein Speicherplatz mehr auf dem Datentr\u00E4ger: full"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_character_file(dir / "full"));

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    {
      iotest::PipeReader reader(dir / "pipe");
      r = run("pipe");
      EXPECT_EQ(r.status, 0) << r.err;
      expectWhole(reader.Finish());
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

    // A link to a file, and one to a file not there yet, relative to the link's folder.
    iotest::WriteFile(dir / "alt.gif", "alt");
    fs::create_symlink("alt.gif", dir / "link");
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/neu", dir / "dangling");
    for (const char* link : {"link", "dangling"}) {
      r = run(link);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    }
    EXPECT_EQ(fs::read_symlink(dir / "link"), "alt.gif");
    expectWhole(ReadFile(dir / "alt.gif"));
    expectWhole(ReadFile(dir / "sub" / "neu"));

    // Nothing else made, no temporary file left.
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      names.insert(e.path().lexically_relative(dir.path()).string());
    EXPECT_EQ(names, (std::set<std::string>{"p.par", "null", "full", "pipe", "alt.gif", "link", "sub",
                                            "sub/neu", "dangling"}));
  }
}

// ---- long runs: computed, not drawn ----

// Without a film nothing is drawn, yet the log and the result line are those of a drawn run to
// the byte, whatever the picture's size.
TEST(Batch, ComputedAndDrawnRunsGiveTheSameLogAndResult) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"drawn, filmed", {"--size", "64x48", "--record", "film.gif", "--log", "drawn.csv"}},
      {"computed", {"--log", "computed.csv"}},
      {"computed, other size, with plot", {"--size", "320x200", "--plot", "p.gif", "--log", "other.csv"}},
  };
  std::vector<Result> results;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--batch", "--days", "300"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("p.par");
    results.push_back(RunIo(args, dir.path()));
    ASSERT_EQ(results.back().status, 0) << c.name << ": " << results.back().err;
    EXPECT_EQ(results.back().err, "") << c.name << ": no progress line on a pipe";
  }
  EXPECT_NE(results[0].out.find("Gemessen aus "), std::string::npos) << results[0].out;
  const std::string drawn = ReadFile(dir / "drawn.csv");
  EXPECT_GT(Lines(drawn).size(), 600u);
  for (std::size_t i = 1; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].out, results[0].out);
  }
  EXPECT_TRUE(ReadFile(dir / "computed.csv") == drawn);
  EXPECT_TRUE(ReadFile(dir / "other.csv") == drawn);
}

// A log that cannot take a row stops the run in the step that met the row, not at its end.
TEST(Batch, ALogThatFillsUpStopsTheRunAtOnce) {
  iotest::TempDir exeDir, workDir;
  iotest::WriteFile(exeDir / "p.par", kSampleParams);
  iotest::WorkingDir cwd(workDir.path());
  const auto parsed = sim::ParseCommandLine({"--batch", "--days", "5000", "--log", "l.csv", "p.par"});
  ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
  sim::Simulation batch;
  kernel::Kernel batchKernel;
  std::string error;
  ASSERT_TRUE(sim::OpenEventLog(batch.log, "l.csv", error)) << error;
  // The file may grow to 8 KiB, as if the disk were full then (a write past it fails).
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit small = was;
  small.rlim_cur = 8192;
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldSignal);
  sim::CloseEventLog(batch.log);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Io: E/A-Fehler 27: l.csv\n");
  const std::vector<std::string> rows = Lines(ReadFile(workDir / "l.csv"));
  ASSERT_GT(rows.size(), 10u);
  // The last whole row, and the row lost after it a step or so later (events come every day).
  const std::string& last = rows.back();
  const std::size_t from = last.find(',', last.find(',') + 1) + 1;
  double lastSeen = 0;
  std::int32_t errorPos = 0;
  kernel::ParseReal(last.substr(from, last.find(',', from) - from), lastSeen, errorPos);
  ASSERT_EQ(errorPos, 0) << last;
  EXPECT_GT(batch.model.SimTime, lastSeen);
  EXPECT_LT(batch.model.SimTime, lastSeen + 2) << "the run went on after the lost row";
}

// The steps of a run without a film leave the picture alone: a long run's window shows what a
// short one's does.
TEST(Batch, AComputedRunDrawsNoStep) {
  iotest::TempDir exeDir, workDir;
  iotest::WriteFile(exeDir / "p.par", kSampleParams);
  iotest::WorkingDir cwd(workDir.path());
  std::vector<std::vector<kernel::Color>> screens;
  for (const char* days : {"0.05", "40"}) {
    const auto parsed = sim::ParseCommandLine({"--batch", "--days", days, "--size", "320x256", "p.par"});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
    sim::Simulation batch;
    kernel::Kernel batchKernel;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(batch.model.SimTime, parsed.options.days - 0.025);
    screens.push_back(batchKernel.surface.canvas.pixels);
  }
  ASSERT_EQ(screens[0].size(), 320u * 256u);
  EXPECT_TRUE(screens[0] == screens[1]);
}

TEST(Batch, ProgressLineFitsTheTerminal) {
  struct Case {
    double done, total, seconds;
    int columns;
    std::string line;
  };
  const auto bar = [](int filled, int empty) {
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(empty), '-') + "] ";
  };
  const Case cases[] = {
      // At the start there is no rate yet. The bar keeps its width through a run: it leaves
      // room for the run's longest line, and is at most 40 wide.
      {0, 1000, 0, 80, bar(0, 21) + "  0 %  0 von 1000 Tagen"},
      {500, 1000, 10, 120, bar(20, 20) + " 50 %  500 von 1000 Tagen, 50 Tage/s, noch 0:10"},
      {2.5, 365.25, 10, 100, bar(0, 37) + "  0 %  2 von 365.25 Tagen, 0.3 Tage/s, noch 24:11"},
      {250000, 1000000, 20, 120, bar(10, 30) + " 25 %  250000 von 1000000 Tagen, 12500 Tage/s, noch 1:00"},
      {250000, 1000000, 20, 80, bar(3, 12) + " 25 %  250000 von 1000000 Tagen, 12500 Tage/s, noch 1:00"},
      // The last line: all days, the time the run took.
      {1000, 1000, 3725, 80, bar(21, 0) + "100 %  1000 von 1000 Tagen, 0.3 Tage/s, Dauer 1:02:05"},
      // Narrow terminals: the bar shrinks, then goes; the line never reaches the last column.
      {500, 1000, 10, 70, bar(5, 6) + " 50 %  500 von 1000 Tagen, 50 Tage/s, noch 0:10"},
      {500, 1000, 10, 60, " 50 %  500 von 1000 Tagen, 50 Tage/s, noch 0:10"},
      {500, 1000, 10, 40, " 50 %  500 von 1000 Tagen, 50 Tage/s, n"},
      {500, 1000, 10, 1, ""},
      // Nonsense in, sense out.
      {2000, 1000, 10, 80, bar(21, 0) + "100 %  1000 von 1000 Tagen, 100 Tage/s, Dauer 0:10"},
      {std::nan(""), 1000, 10, 80, bar(0, 21) + "  0 %  0 von 1000 Tagen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sim::ProgressLine(c.done, c.total, c.seconds, c.columns), c.line);
  }
}

// What a program writes to a terminal (stdin, stdout and stderr on one pseudo-terminal).
struct TerminalResult {
  int status = -1;
  std::string output;
};

TerminalResult RunOnTerminal(const std::vector<std::string>& args, const fs::path& cwd) {
  TerminalResult r;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return r;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string exe = kExe.string();
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.output.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO: the program has closed the terminal
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

TEST(Batch, ShowsProgressOnATerminalNotOnAPipe) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  const std::vector<std::string> args = {"--batch", "--days", "2000", "p.par"};
  const TerminalResult t = RunOnTerminal(args, dir.path());
  ASSERT_EQ(t.status, 0) << t.output;
  // Redrawn in place, the last state kept on its own line, then the result (the terminal
  // turns "\n" into "\r\n").
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      t.output, m,
      std::regex("\r\\[#+\\] 100 %  2000 von 2000 Tagen, [0-9.]+ Tage/s, Dauer "
                 "[0-9]+:[0-9]{2}\x1b\\[K\r\n(Gemessen aus [^\r]*)\r\n$")))
      << t.output;
  EXPECT_EQ(t.output.rfind("\r[", 0), 0u) << "the line is there from the first ticks on";
  for (const std::string& line : Lines(t.output.substr(0, m.position(0))))
    EXPECT_EQ(line.find('\n'), std::string::npos);
  const Result piped = RunIo(args, dir.path());
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, m[1].str() + "\n");
}

// The state letter of a process in /proc ('Z': it has ended, not yet waited for).
char ProcessState(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Ctrl+C ends a long computed run at once, in the orderly way: whole rows in the log.
TEST(Batch, AComputedRunStopsWhenInterrupted) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kSampleParams);
  iotest::RunningExecutable io(kExe, {"--batch", "--days", "1000000", "--log", "l.csv", "p.par"},
                               dir.path());
  // Once rows come, the run is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Lines(ReadFile(dir / "l.csv")).size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(kill(io.pid(), SIGINT), 0);
  // A run that goes on regardless would take minutes: it is stopped here and counts as red.
  const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ProcessState(io.pid()) != 'Z' && std::chrono::steady_clock::now() < stopBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ProcessState(io.pid()) != 'Z') {
    ADD_FAILURE() << "the run went on after Ctrl+C";
    kill(io.pid(), SIGKILL);
  }
  const Result r = io.Finish();
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Io: Stapellauf abgebrochen\n");
  const std::string log = ReadFile(dir / "l.csv");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  const std::vector<std::string> rows = Lines(log);
  EXPECT_LT(rows.size(), 2'000'000u) << "stopped long before the end";
  for (const std::string& row : rows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 6) << row;
}

}  // namespace

namespace {

// Every call of the program that README shows runs as shown, from a folder that holds none of
// its files: the parameter files it names come with the program. A call without --batch (a
// window) is run as a one-day batch run, which takes the same options and files.
TEST(ReadmeExamples, EveryCallShownRuns) {
  const std::string readme = iotest::ReadFile(fs::path(IO_SOURCE_DIR) / "README.md");
  // "Io", its options, its words up to the parameter file, across a line break too.
  const std::regex call(
      R"([`\s$](?:build/release/)?Io((?:\s+--?[a-z][^\s`]*(?:\s+(?!Io(?:[\s`]|$))[^\s`\[]+?){0,16}?)?\s+[^\s`]+\.par)(?=[`\s]|$))");
  std::vector<std::vector<std::string>> calls;
  for (std::sregex_iterator it(readme.begin(), readme.end(), call), end; it != end; ++it) {
    std::istringstream words((*it)[1].str());
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    if (std::find(args.begin(), args.end(), "--batch") == args.end())
      args.insert(args.begin(), {"--batch", "--days", "1"});
    calls.push_back(args);
  }
  std::set<std::string> files;
  for (const auto& args : calls) files.insert(args.back());
  EXPECT_GE(calls.size(), 9u);
  EXPECT_TRUE(files.count("roemer.par") && files.count("himmel.par") && files.count("beispiel.par") &&
              files.count("unterricht.par"));
  for (const auto& args : calls) {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    SCOPED_TRACE("Io" + shown);
    iotest::TempDir dir;
    // A class's protocol is the teacher's own file: the lesson's sample stands in for it.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--marks")
        fs::copy_file(fs::path(IO_SOURCE_DIR) / "docs/lesson/beispiel-beobachtungen.csv", dir / args[i + 1]);
    const iotest::ExeResult r = iotest::RunExecutable(kExe, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--plot" || args[i] == "--record" || args[i] == "--log")
        EXPECT_TRUE(fs::exists(dir / args[i + 1]) && fs::file_size(dir / args[i + 1]) > 0) << args[i + 1];
  }
}

}  // namespace
