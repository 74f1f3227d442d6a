// Notices over the picture: the window lays them over what the backend shows, never into the
// surface; the run shows a recording, a saved snapshot and (key "i") an information line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/text.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/runcontrol.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using kernel::Canvas;
using kernel::Color;
using kernel::MakeColor;
using kernel::Rect;

constexpr Color kWhite = MakeColor(255, 255, 255);
constexpr Color kRecordingRed = MakeColor(255, 96, 96);
constexpr Color kBlue = MakeColor(0, 0, 170);
constexpr Color kRed = MakeColor(170, 0, 0);
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kT0 = 5 * kSecond;  // the start's questions are over

const kernel::Font& TextFont() { return kernel::GetFont("Courier", 13, false); }

// Whether `text`, drawn in `color` in the window's Courier, stands somewhere in `c` with its
// cell's top-left corner inside `where`: the glyphs' pixels have the colour, the rest of the
// cell has not.
bool ShowsText(const Canvas& c, const std::string& text, Color color, Rect where) {
  const kernel::Font& font = TextFont();
  Canvas ref;
  ref.Resize(kernel::TextWidth(font, text), kernel::TextHeight(font), 0);
  kernel::DrawTextRaw(ref, font, 0, 0, text, kWhite, nullptr);
  for (int y = std::max(where.y, 0); y < where.y + where.h && y + ref.height <= c.height; ++y)
    for (int x = std::max(where.x, 0); x < where.x + where.w && x + ref.width <= c.width; ++x) {
      bool match = true;
      for (int j = 0; j < ref.height && match; ++j)
        for (int i = 0; i < ref.width && match; ++i)
          match = (ref.GetPixel(i, j) == kWhite) == (c.GetPixel(x + i, y + j) == color);
      if (match) return true;
    }
  return false;
}

// The top-right corner, where notices stand.
Rect TopRight(const Canvas& c) { return {c.width - 900, 0, 900, 120}; }

// The bounding box of the pixels where the screen differs from the picture; empty if none.
Rect DiffBox(const Canvas& screen, const Canvas& picture) {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  EXPECT_EQ(screen.width, picture.width);
  EXPECT_EQ(screen.height, picture.height);
  for (int y = 0; y < std::min(screen.height, picture.height); ++y)
    for (int x = 0; x < std::min(screen.width, picture.width); ++x)
      if (screen.GetPixel(x, y) != picture.GetPixel(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

int CountColor(const Canvas& c, Color color) {
  return static_cast<int>(std::count(c.pixels.begin(), c.pixels.end(), color));
}

// A kernel with its window on the headless backend, the picture all blue and shown.
class NoticeTest : public ::testing::Test {
 protected:
  kernel::HeadlessBackend backend{1280, 1024};
  kernel::Kernel k;
  Canvas& picture = k.surface.canvas;
  const Canvas& screen = backend.screen;

  void SetUp() override {
    backend.quitWhenScriptDone = false;
    kernel::InitModules(k, "/opt/io/Io");
    kernel::CreateMainWindow(k, backend);
    picture.FillRect(0, 0, picture.width, picture.height, kBlue);
    kernel::PresentChanges(k);
    ASSERT_EQ(DiffBox(screen, picture).w, 0);
  }
  // The notice boxes stand in the top-right corner: at most `lines` lines of text at most
  // `widest` wide, and nothing else differs from the picture.
  void ExpectOnlyNoticesAtTopRight(int lines, const std::string& widest) {
    const Rect d = DiffBox(screen, picture);
    const kernel::Font& font = TextFont();
    EXPECT_FALSE(d.Empty());
    EXPECT_GE(d.x + d.w, picture.width - 16) << "at the right edge";
    EXPECT_LE(d.y, 16) << "at the top";
    EXPECT_LE(d.w, kernel::TextWidth(font, widest) + 20) << "no wider than its text";
    EXPECT_LE(d.h, lines * (kernel::TextHeight(font) + 12) + 8) << "no taller than its lines";
  }
};

TEST_F(NoticeTest, ShowsOnTheScreenNeverInThePictureAndGoesWhenItsTimeIsOver) {
  kernel::ShowNotice(k, "n", "Hallo Welt", kSecond);
  kernel::PresentChanges(k);
  EXPECT_TRUE(ShowsText(screen, "Hallo Welt", kWhite, TopRight(screen)));
  EXPECT_EQ(CountColor(picture, kBlue), picture.width * picture.height) << "the picture stays";
  ExpectOnlyNoticesAtTopRight(1, "Hallo Welt");

  backend.SleepMicros(kSecond - 1000);
  kernel::PresentChanges(k);
  EXPECT_TRUE(ShowsText(screen, "Hallo Welt", kWhite, TopRight(screen))) << "not yet over";
  backend.SleepMicros(2000);
  kernel::PresentChanges(k);
  EXPECT_TRUE(DiffBox(screen, picture).Empty()) << "gone without a change of the picture";
}

TEST_F(NoticeTest, TheLoopPresentsANoticeThatRunsOutWhileThePictureStandsStill) {
  kernel::ShowNotice(k, "n", "kurz", 50'000);
  const std::int64_t start = backend.NowMicros();
  // Bounded: a loop that stops moving the clock on is a failure, not a hang.
  const auto pumpUntil = [&](std::int64_t t) {
    for (int i = 0; i < 100'000 && backend.NowMicros() < t; ++i) kernel::PumpOnce(k, nullptr);
    ASSERT_GE(backend.NowMicros(), t) << "the loop spins without time passing";
  };
  pumpUntil(start + 20'000);
  EXPECT_TRUE(ShowsText(screen, "kurz", kWhite, TopRight(screen)));
  pumpUntil(start + 100'000);
  EXPECT_TRUE(DiffBox(screen, picture).Empty());
}

TEST_F(NoticeTest, ChangedShorterMovedOrHiddenNoticesLeaveNothingBehind) {
  kernel::ShowNotice(k, "a", "erste Zeile, recht lang", kSecond);
  kernel::ShowNotice(k, "b", "Tag 100.00");
  kernel::PresentChanges(k);
  EXPECT_TRUE(ShowsText(screen, "erste Zeile, recht lang", kWhite, TopRight(screen)));
  EXPECT_TRUE(ShowsText(screen, "Tag 100.00", kWhite, TopRight(screen)));
  ExpectOnlyNoticesAtTopRight(2, "erste Zeile, recht lang");

  // The first runs out: the second moves up into its place.
  backend.SleepMicros(kSecond);
  kernel::PresentChanges(k);
  EXPECT_FALSE(ShowsText(screen, "erste Zeile, recht lang", kWhite, TopRight(screen)));
  const kernel::Font& font = TextFont();
  EXPECT_TRUE(ShowsText(screen, "Tag 100.00", kWhite, {0, 0, screen.width, kernel::TextHeight(font)}))
      << "the top line";
  ExpectOnlyNoticesAtTopRight(1, "Tag 100.00");

  // A shorter text with the same key replaces it.
  kernel::ShowNotice(k, "b", "Tag 9");
  kernel::PresentChanges(k);
  EXPECT_TRUE(ShowsText(screen, "Tag 9", kWhite, TopRight(screen)));
  ExpectOnlyNoticesAtTopRight(1, "Tag 9");

  kernel::HideNotice(k, "b");
  kernel::PresentChanges(k);
  EXPECT_TRUE(DiffBox(screen, picture).Empty());
}

TEST_F(NoticeTest, ThePictureChangesBeneathAndBesideAShownNotice) {
  kernel::ShowNotice(k, "n", "Aufnahme: IoFilm01.gif", 0, kRecordingRed);
  kernel::PresentChanges(k);
  picture.FillRect(0, 0, picture.width, picture.height, kRed);
  kernel::PresentChanges(k);
  EXPECT_TRUE(ShowsText(screen, "Aufnahme: IoFilm01.gif", kRecordingRed, TopRight(screen)))
      << "still over the new picture";
  ExpectOnlyNoticesAtTopRight(1, "Aufnahme: IoFilm01.gif");
  EXPECT_EQ(CountColor(picture, kRed), picture.width * picture.height);

  // A smaller window: the notice goes to its new right edge.
  backend.SetClientSize(800, 600);
  kernel::Event resize;
  resize.type = kernel::Event::Type::Resize;
  resize.x = 800;
  resize.y = 600;
  kernel::DispatchMainEvent(k, resize);
  kernel::PresentChanges(k);
  ASSERT_EQ(screen.width, 800);
  EXPECT_TRUE(ShowsText(screen, "Aufnahme: IoFilm01.gif", kRecordingRed, TopRight(screen)));
  ExpectOnlyNoticesAtTopRight(1, "Aufnahme: IoFilm01.gif");

  kernel::HideNotice(k, "n");
  kernel::PresentChanges(k);
  EXPECT_TRUE(DiffBox(screen, picture).Empty());
}

// ---- the run's notices ----

// The sample's answers: factor 2.5, co-rotating, both rows, 20 steps per day.
const char* const kSampleParams = "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n";

// The screen and the picture at one moment of a whole run, the run's information line, and
// whether a question was open.
struct Moment {
  std::int64_t at = 0;
  Canvas screen, picture;
  std::string infoLine;
  bool dialogOpen = false;
};

// Runs the program on the sample with the keys given (character, virtual time) and keeps
// the moments asked for.
std::vector<Moment> RunWithKeys(iotest::Program& p,
                                const std::vector<std::pair<char, std::int64_t>>& keys,
                                std::vector<std::int64_t> at) {
  iotest::WriteFile(p.exeDir / "p.par", kSampleParams);
  for (const auto& [c, t] : keys) p.backend.PushText(std::string(1, c), kernel::WindowId::Main, t);
  p.backend.PushQuit(at.back() + kSecond / 2);
  std::vector<Moment> moments;
  iotest::WorkingDir cwd(p.workDir.path());
  sim::ResetSimulationState(p.sim, {"p.par"});
  const int status = kernel::RunApplication(
      p.kernel, p.backend, [&] { sim::StartRun(p.sim, p.kernel); },
      [&] {
        sim::RunStep(p.sim, p.kernel);
        if (at.empty() || p.backend.NowMicros() < at.front()) return;
        // What the step drew and set is shown now, not at the next display refresh.
        kernel::PresentChanges(p.kernel);
        moments.push_back({at.front(), p.backend.screen, p.kernel.surface.canvas,
                           sim::InformationLine(p.sim, p.kernel), p.kernel.dialogOpen});
        at.erase(at.begin());
      });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(at.empty()) << "the run ended before every moment";
  return moments;
}

// On a phone's narrow picture a notice wider than it breaks at its blanks into lines that
// all stand whole inside the picture, the first words too.
TEST(NarrowNotices, ALongNoticeWrapsInsideThePicture) {
  kernel::HeadlessBackend backend{390, 844};
  backend.quitWhenScriptDone = false;
  kernel::Kernel k;
  kernel::InitModules(k, "/opt/io/Io");
  kernel::CreateMainWindow(k, backend);
  Canvas& picture = k.surface.canvas;
  picture.FillRect(0, 0, picture.width, picture.height, kBlue);
  kernel::PresentChanges(k);
  const std::string line =
      "Tag 12.25   Bildpause 32 ms   Zeitschritt 0.05 Tage   vorw\xE4rts   keine Aufnahme";
  kernel::ShowNotice(k, "info", line);
  kernel::PresentChanges(k);
  const Canvas& screen = backend.screen;
  const Rect all{0, 0, screen.width, screen.height};
  for (const char* part : {"Tag 12.25", "Bildpause 32 ms", "Zeitschritt 0.05 Tage", "keine Aufnahme"})
    EXPECT_TRUE(ShowsText(screen, part, kWhite, all)) << part;
  const Rect d = DiffBox(screen, picture);
  EXPECT_GE(d.x, 1) << "the box's left edge inside the picture";
  EXPECT_GE(d.h, 2 * kernel::TextHeight(TextFont())) << "more than one line";
}

TEST(RunNotices, ASavedSnapshotIsNamedForTwoSecondsAndAFailedOneIsNot) {
  {
    iotest::Program p;
    const auto m = RunWithKeys(p, {{'s', kT0}, {'s', kT0 + 3 * kSecond}},
                               {kT0 + kSecond / 2, kT0 + 1'800'000, kT0 + 2'300'000,
                                kT0 + 3 * kSecond + kSecond / 2});
    ASSERT_EQ(m.size(), 4u);
    EXPECT_TRUE(ShowsText(m[0].screen, "Io01.gif gespeichert", kWhite, TopRight(m[0].screen)));
    EXPECT_FALSE(ShowsText(m[0].picture, "Io01.gif gespeichert", kWhite, TopRight(m[0].picture)));
    EXPECT_TRUE(ShowsText(m[1].screen, "Io01.gif gespeichert", kWhite, TopRight(m[1].screen)));
    EXPECT_TRUE(DiffBox(m[2].screen, m[2].picture).Empty()) << "over after two seconds";
    EXPECT_TRUE(ShowsText(m[3].screen, "Io02.gif gespeichert", kWhite, TopRight(m[3].screen)));
    EXPECT_TRUE(fs::is_regular_file(p.workDir / "Io02.gif"));
  }
  {
    iotest::Program p;
    fs::create_directory(p.workDir / "Io01.gif");
    const auto m = RunWithKeys(p, {{'s', kT0}}, {kT0 + kSecond / 2});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(p.backend.errors.size(), 1u);
    EXPECT_TRUE(DiffBox(m[0].screen, m[0].picture).Empty()) << "nothing was saved";
  }
}

// Numbers start afresh with each program run: a snapshot that replaces a file of an earlier one
// says so. What is no plain file is never replaced: a link's file is, the link stays; a device
// and a pipe are written as they are.
TEST(RunNotices, ASnapshotSaysWhenItReplacesAnEarlierFileAndKeepsLinksDevicesAndPipes) {
  iotest::Program p;
  const fs::path dir = p.workDir.path();
  iotest::WriteFile(dir / "Io01.gif", "letzte Stunde");
  iotest::WriteFile(dir / "alt.gif", "letzte Stunde");
  fs::create_symlink("alt.gif", dir / "Io02.gif");
  if (!iotest::MakeDevice(dir / "Io03.gif", "null")) GTEST_SKIP() << "making device nodes needs root";
  ASSERT_EQ(::mkfifo((dir / "Io04.gif").c_str(), 0666), 0);
  iotest::PipeReader reader(dir / "Io04.gif");
  std::vector<std::pair<char, std::int64_t>> keys;
  std::vector<std::int64_t> at;
  for (int i = 0; i < 5; ++i) {
    keys.push_back({'s', kT0 + 3 * i * kSecond});
    at.push_back(kT0 + 3 * i * kSecond + kSecond / 2);
  }
  const auto m = RunWithKeys(p, keys, at);
  ASSERT_EQ(m.size(), 5u);
  const char* const notices[] = {"Io01.gif ersetzt", "Io02.gif ersetzt", "Io03.gif gespeichert",
                                 "Io04.gif gespeichert", "Io05.gif gespeichert"};
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_TRUE(ShowsText(m[i].screen, notices[i], kWhite, TopRight(m[i].screen))) << notices[i];
    const std::string other = i < 2 ? "gespeichert" : "ersetzt";
    const std::string name = std::string(notices[i]).substr(0, 8);
    EXPECT_FALSE(ShowsText(m[i].screen, name + " " + other, kWhite, TopRight(m[i].screen))) << name;
  }
  EXPECT_TRUE(p.backend.errors.empty()) << p.backend.errors.front();
  // Each whole, and the same picture wherever it went.
  EXPECT_TRUE(iotest::DecodeGif(dir / "Io01.gif").ok);
  EXPECT_TRUE(fs::is_symlink(dir / "Io02.gif"));
  EXPECT_EQ(fs::read_symlink(dir / "Io02.gif"), "alt.gif");
  EXPECT_TRUE(iotest::DecodeGif(dir / "alt.gif").ok);
  EXPECT_TRUE(fs::is_character_file(dir / "Io03.gif"));
  EXPECT_TRUE(fs::is_fifo(dir / "Io04.gif"));
  const std::string piped = reader.Finish();
  iotest::WriteFile(dir / "piped.gif", piped);
  EXPECT_TRUE(iotest::DecodeGif(dir / "piped.gif").ok);
  EXPECT_GT(piped.size(), 1000u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Io01.gif", "Io02.gif", "Io03.gif", "Io04.gif", "Io05.gif",
                                          "alt.gif", "piped.gif"}))
      << "no temporary file left";
}

// The same run twice, once with the information line on and off again where the other
// presses a key that does nothing: snapshot and film come out byte for byte the same, though
// the one showed the recording, the snapshot's name and the line over them.
TEST(RunNotices, TheRecordingAndTheInformationLineShowButStayOutOfSnapshotAndFilm) {
  const std::vector<std::int64_t> at{kT0 + kSecond, kT0 + 1'200'000, kT0 + 4 * kSecond};
  std::vector<Moment> with, without;
  iotest::Program a, b;
  with = RunWithKeys(a, {{'a', kT0}, {'i', kT0 + 200'000}, {'s', kT0 + 500'000},
                         {'a', kT0 + 1'500'000}, {'i', kT0 + 1'700'000}},
                     at);
  without = RunWithKeys(b, {{'a', kT0}, {'j', kT0 + 200'000}, {'s', kT0 + 500'000},
                            {'a', kT0 + 1'500'000}, {'j', kT0 + 1'700'000}},
                        at);
  ASSERT_EQ(with.size(), 3u);
  ASSERT_EQ(without.size(), 3u);
  for (const char* name : {"Io01.gif", "IoFilm01.gif"}) {
    const std::string bytes = iotest::ReadFile(a.workDir / name);
    EXPECT_GT(bytes.size(), 1000u) << name;
    EXPECT_EQ(bytes, iotest::ReadFile(b.workDir / name)) << name;
  }
  const iotest::DecodedGif shot = iotest::DecodeGif(a.workDir / "Io01.gif");
  ASSERT_TRUE(shot.ok) << shot.error;
  Canvas snapshot;
  snapshot.width = shot.width;
  snapshot.height = shot.height;
  snapshot.pixels = shot.pixels;
  EXPECT_FALSE(ShowsText(snapshot, "Aufnahme: IoFilm01.gif", kRecordingRed, TopRight(snapshot)));

  for (const std::vector<Moment>* run : {&with, &without}) {
    const Moment& m = run->front();
    EXPECT_TRUE(ShowsText(m.screen, "Aufnahme: IoFilm01.gif", kRecordingRed, TopRight(m.screen)));
    EXPECT_FALSE(ShowsText(m.picture, "Aufnahme: IoFilm01.gif", kRecordingRed, TopRight(m.picture)));
    EXPECT_TRUE(ShowsText(m.screen, "Io01.gif gespeichert", kWhite, TopRight(m.screen)));
    EXPECT_TRUE(DiffBox(run->back().screen, run->back().picture).Empty()) << "all gone";
  }
  // The line follows the run.
  for (int i = 0; i < 2; ++i) {
    const Moment& m = with[static_cast<std::size_t>(i)];
    ASSERT_EQ(m.infoLine.rfind("Tag ", 0), 0u) << m.infoLine;
    EXPECT_TRUE(ShowsText(m.screen, m.infoLine, kWhite, TopRight(m.screen))) << m.infoLine;
    EXPECT_FALSE(ShowsText(without[static_cast<std::size_t>(i)].screen, "Tag ", kWhite,
                           TopRight(m.screen)));
  }
  EXPECT_NE(with[0].infoLine, with[1].infoLine) << "the day moved on";
}

TEST(RunNotices, AnInformationLineThatWasNeverAskedForIsNeverShown) {
  iotest::Program p;
  const auto m = RunWithKeys(p, {{'e', kT0}, {'x', kT0 + kSecond}, {'e', kT0 + 2 * kSecond}},
                             {kT0 + kSecond / 2, kT0 + 3 * kSecond});
  ASSERT_EQ(m.size(), 2u);
  for (const Moment& x : m) EXPECT_TRUE(DiffBox(x.screen, x.picture).Empty());
}

TEST(RunNotices, TheInformationLineStepsAsideForTheMeasurementScreenAndTheQuestions) {
  iotest::Program p;
  const auto m = RunWithKeys(p, {{'i', kT0}, {'m', kT0 + kSecond}, {'x', kT0 + 2 * kSecond},
                                 {'\x1b', kT0 + 3 * kSecond}},
                             {kT0 + kSecond / 2, kT0 + 1'500'000, kT0 + 2'500'000,
                              kT0 + 3'500'000});
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(ShowsText(m[0].screen, m[0].infoLine, kWhite, TopRight(m[0].screen)));
  EXPECT_TRUE(DiffBox(m[1].screen, m[1].picture).Empty()) << "the measurement screen";
  EXPECT_TRUE(ShowsText(m[2].screen, m[2].infoLine, kWhite, TopRight(m[2].screen))) << "back";
  ASSERT_TRUE(m[3].dialogOpen);
  EXPECT_TRUE(DiffBox(m[3].screen, m[3].picture).Empty()) << "the questions";
}

TEST(RunNotices, TheInformationLineNamesDayFrameDelayTimeStepDirectionAndRecording) {
  struct Case {
    double day, step;
    int direction;
    std::int32_t delay;
    bool recording;
    const char* line;
  };
  const Case cases[] = {
      {12.25, 0.05, 1, 32, false,
       "Tag 12.25   Bildpause 32 ms   Zeitschritt 0.05 Tage   vorw\xE4" "rts   keine Aufnahme   06:00 Uhr"},
      {-3, 1, -1, 65536, false,
       "Tag -3   Bildpause 65536 ms   Zeitschritt 1 Tag   r\xFC" "ckw\xE4" "rts   keine Aufnahme   00:00 Uhr"},
      {2.0, 0.125, 1, 1, true,
       "Tag 2.000   Bildpause 1 ms   Zeitschritt 0.125 Tage   vorw\xE4" "rts   Aufnahme: f.gif   00:00 Uhr"},
      {1000000, 1.0 / (1 << 30), -1, 4, false,
       "Tag 1000000.000000000   Bildpause 4 ms   Zeitschritt 9.31e-10 Tage   r\xFC" "ckw\xE4"
       "rts   keine Aufnahme   00:00 Uhr"},
      // Before the start: a quarter day before midnight.
      {-0.25, 0.25, -1, 32, false,
       "Tag -0.25   Bildpause 32 ms   Zeitschritt 0.25 Tage   r\xFC" "ckw\xE4" "rts   keine Aufnahme   18:00 Uhr"},
      // Far out a double holds fewer decimals than a fine step would show: 7 at 87 million
      // days (its spacing there is 1.5e-8), none at 1e17, where no time of day is told either.
      {87241526.549999833, 1.0 / (1 << 23), 1, 32, false,
       "Tag 87241526.5499998   Bildpause 32 ms   Zeitschritt 1.19e-07 Tage   vorw\xE4" "rts   keine Aufnahme   13:12 Uhr"},
      {1e17, 0.05, 1, 32, false,
       "Tag 100000000000000000   Bildpause 32 ms   Zeitschritt 0.05 Tage   vorw\xE4" "rts   keine Aufnahme"},
  };
  for (const Case& c : cases) {
    iotest::TempDir dir;
    kernel::HeadlessBackend backend;
    kernel::Kernel k;
    kernel::InitModules(k, "/opt/io/Io");
    kernel::CreateMainWindow(k, backend);
    sim::Simulation s;
    s.run.ShownDay = c.day;
    s.model.TimeStep = c.step;
    s.model.Direction = c.direction;
    s.run.FrameDelay = c.delay;
    iotest::WorkingDir cwd(dir.path());
    if (c.recording) kernel::StartRecording(k, "f.gif");
    EXPECT_EQ(sim::InformationLine(s, k), c.line);
    kernel::AbortRecording(k);
  }
}

}  // namespace
