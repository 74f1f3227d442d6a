// Films: the animated GIF writer on its own, and recordings of whole program runs on the
// headless backend, read back by giflib and by ImageMagick.
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gif/film.h"
#include "gif/gif.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "base/ioerror.h"
#include "kernel/drawing/recorder.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"
#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using kernel::Color;

// ---- reading films back ----

struct Frame {
  int delay = -1, disposal = -1, transparent = -2;
  int left = 0, top = 0, width = 0, height = 0;
  int largestIndex = -1;  // of its pixels and its transparent index: how wide its codes must be
  std::vector<Color> picture;  // the whole picture once this frame is drawn
};

struct DecodedFilm {
  std::string error;  // empty: decoded
  std::string version;
  int width = 0, height = 0;
  bool loopsForever = false;
  std::vector<Frame> frames;
};

// giflib: every frame drawn over the one before, as a viewer does with "do not dispose",
// its transparent pixels leaving the picture under them.
DecodedFilm DecodeFilm(const fs::path& p) {
  DecodedFilm d;
  int err = 0;
  GifFileType* g = DGifOpenFileName(p.c_str(), &err);
  if (g == nullptr) {
    d.error = std::string("giflib cannot open: ") + GifErrorString(err);
    return d;
  }
  if (DGifSlurp(g) != GIF_OK || g->SColorMap == nullptr) {
    d.error = g->SColorMap == nullptr ? std::string("no global colour table")
                                      : std::string("giflib cannot decode: ") + GifErrorString(g->Error);
    DGifCloseFile(g, &err);
    return d;
  }
  char version[7] = {};
  std::ifstream(p, std::ios::binary).read(version, 6);
  d.version = version;
  d.width = g->SWidth;
  d.height = g->SHeight;
  std::vector<Color> picture(static_cast<std::size_t>(d.width) * d.height, 0);
  const GifColorType* colours = g->SColorMap->Colors;
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    for (int e = 0; e + 1 < im.ExtensionBlockCount; ++e) {
      const ExtensionBlock& app = im.ExtensionBlocks[e];
      const ExtensionBlock& sub = im.ExtensionBlocks[e + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(app.Bytes), 11) == "NETSCAPE2.0" &&
          sub.Function == CONTINUE_EXT_FUNC_CODE && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
          sub.Bytes[1] == 0 && sub.Bytes[2] == 0) {
        d.loopsForever = true;
      }
    }
    Frame f;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK) {
      f.delay = gcb.DelayTime;
      f.disposal = gcb.DisposalMode;
      f.transparent = gcb.TransparentColor;
    }
    f.left = im.ImageDesc.Left;
    f.top = im.ImageDesc.Top;
    f.width = im.ImageDesc.Width;
    f.height = im.ImageDesc.Height;
    if (im.ImageDesc.ColorMap != nullptr || f.left + f.width > d.width || f.top + f.height > d.height) {
      d.error = "frame " + std::to_string(i) + " has its own colours or lies outside the picture";
      break;
    }
    if (f.disposal > DISPOSE_DO_NOT) {
      d.error = "frame " + std::to_string(i) + " does not stay under the next";
      break;
    }
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const int index = im.RasterBits[static_cast<std::size_t>(y) * f.width + x];
        f.largestIndex = std::max(f.largestIndex, index);
        if (index == f.transparent) continue;
        if (index >= g->SColorMap->ColorCount) {
          d.error = "frame " + std::to_string(i) + " has an index beyond the colour table";
          break;
        }
        const GifColorType c = colours[index];
        picture[static_cast<std::size_t>(f.top + y) * d.width + f.left + x] = kernel::MakeColor(c.Red, c.Green, c.Blue);
      }
    }
    if (!d.error.empty()) break;
    f.picture = picture;
    d.frames.push_back(std::move(f));
  }
  DGifCloseFile(g, &err);
  return d;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveImageMagick() { return std::system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0; }

// ImageMagick, the second reader: the delays, the loop count and the frames as it draws
// them (coalesced to whole pictures).
struct MagickFilm {
  std::vector<int> delays;
  bool loopsForever = false;
  std::vector<std::vector<Color>> pictures;
};

MagickFilm ReadWithImageMagick(const fs::path& p, int width, int height) {
  MagickFilm m;
  const std::string file = "'" + p.string() + "'";
  std::string delays = Output("identify -format '%T\\n' " + file + " 2>&1");
  for (std::size_t pos = 0, end; (end = delays.find('\n', pos)) != std::string::npos; pos = end + 1)
    m.delays.push_back(std::atoi(delays.substr(pos, end - pos).c_str()));
  m.loopsForever = Output("identify -verbose " + file + "'[0]' 2>&1").find("Iterations: 0") != std::string::npos;
  const fs::path raw = p.string() + ".rgb";
  const std::string convert = "convert " + file + " -coalesce rgb:'" + raw.string() + "' 2>&1";
  const std::string said = Output(convert);
  std::ifstream in(raw, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(raw);
  const std::size_t size = static_cast<std::size_t>(width) * height;
  EXPECT_TRUE(size > 0 && bytes.size() % (3 * size) == 0) << said;
  for (std::size_t at = 0; size > 0 && at + 3 * size <= bytes.size(); at += 3 * size) {
    std::vector<Color> picture(size);
    for (std::size_t i = 0; i < size; ++i)
      picture[i] = kernel::MakeColor(bytes[at + 3 * i], bytes[at + 3 * i + 1], bytes[at + 3 * i + 2]);
    m.pictures.push_back(std::move(picture));
  }
  return m;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the writer on its own ----

std::vector<std::uint8_t> gIndices;  // the picture the row source serves
int gWidth = 0;
void IndexRows(int x, int y, int width, std::uint8_t* out) {
  for (int i = 0; i < width; ++i) out[i] = gIndices[static_cast<std::size_t>(y) * gWidth + x + i];
}

Color TableColour(const gif::ColorTable& table, int index) {
  const auto at = static_cast<std::size_t>(3 * index);
  return kernel::MakeColor(table[at], table[at + 1], table[at + 2]);
}

// The picture the row source serves, in the colours of `table`.
std::vector<Color> Shown(const gif::ColorTable& table) {
  std::vector<Color> p;
  for (std::uint8_t i : gIndices) p.push_back(TableColour(table, i));
  return p;
}

TEST(FilmWriter, FramesReplaceTheirRectangleAfterTheirDelayAndTheFilmLoops) {
  iotest::TempDir dir;
  gif::ColorTable table;
  for (int i = 0; i < 768; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
  const int w = 40, h = 30;
  gWidth = w;
  struct Step {
    int x, y, fw, fh, delay;
    int colour;  // painted into the rectangle before the frame is written
  };
  const Step steps[] = {{0, 0, w, h, 5, 0}, {5, 6, 10, 4, 7, 9}, {39, 29, 1, 1, 2, 200},
                        {0, 10, w, 3, 65535, 17}, {12, 0, 3, h, 0, 255}};
  gIndices.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gIndices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 256);
  std::vector<std::vector<Color>> expected;
  const fs::path path = dir / "film.gif";
  {
    gif::Film film;
    film.Begin(path.string(), w, h, table);
    for (const Step& s : steps) {
      if (&s != &steps[0]) {
        for (int y = s.y; y < s.y + s.fh; ++y)
          for (int x = s.x; x < s.x + s.fw; ++x)
            gIndices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(s.colour + x % 3);
      }
      film.AddFrame(s.x, s.y, s.fw, s.fh, s.delay, IndexRows);
      expected.push_back(Shown(table));
    }
    EXPECT_FALSE(fs::exists(path)) << "the name appears only when the film is complete";
    film.Finish();
  }
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"film.gif"});

  const DecodedFilm d = DecodeFilm(path);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.version, "GIF89a");
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_TRUE(d.loopsForever);
  ASSERT_EQ(d.frames.size(), std::size(steps));
  for (std::size_t i = 0; i < d.frames.size(); ++i) {
    SCOPED_TRACE(i);
    const Frame& f = d.frames[i];
    EXPECT_EQ(f.delay, steps[i].delay);
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
    EXPECT_EQ(f.transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(f.left, steps[i].x);
    EXPECT_EQ(f.top, steps[i].y);
    EXPECT_EQ(f.width, steps[i].fw);
    EXPECT_EQ(f.height, steps[i].fh);
    EXPECT_TRUE(f.picture == expected[i]);
  }

  ASSERT_TRUE(HaveImageMagick()) << "ImageMagick is missing (scripts/deps installs it)";
  const MagickFilm m = ReadWithImageMagick(path, w, h);
  EXPECT_EQ(m.delays, (std::vector<int>{5, 7, 2, 65535, 0}));
  EXPECT_TRUE(m.loopsForever);
  ASSERT_EQ(m.pictures.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(m.pictures[i] == expected[i]) << "frame " << i;
}

// Frames given as several areas, with pixels that keep their colour, that change to any of
// the 256 colours, or that do not change at all: giflib and ImageMagick show every frame as
// the picture it was given, whatever the writer made transparent or left out.
TEST(FilmWriter, EveryFrameShowsThePictureWhateverChangedInItsAreas) {
  const int w = 37, h = 23;
  struct Change {
    int x, y, fw, fh;
    // Every other pixel or so gets a new index: a random one below this, or with 256 each
    // index in turn; 0: the area keeps its pixels.
    int colours;
  };
  struct Case {
    const char* name;
    gif::ColorTable table;
    std::vector<std::vector<Change>> frames;  // after a first whole frame of colours 0 .. 2
  };
  gif::ColorTable distinct;
  for (int i = 0; i < 768; ++i) distinct[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
  const Case cases[] = {
      {"a few colours in areas apart, one area unchanged",
       distinct,
       {{{2, 2, 5, 4, 4}, {30, 15, 6, 7, 5}}, {{0, 0, w, h, 0}}, {{10, 3, 4, 4, 0}, {1, 20, 30, 2, 3}}}},
      {"all 256 colours among the changes, unchanged pixels beside them",
       distinct,
       {{{0, 0, w, h, 256}}, {{5, 5, 30, 10, 256}, {0, 0, 3, 3, 0}}}},
      {"colours the table repeats", gif::DefaultColorTable(), {{{3, 3, 20, 10, 64}}, {{0, 0, w, h, 40}}}},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iotest::TempDir dir;
    gWidth = w;
    gIndices.assign(static_cast<std::size_t>(w) * h, 0);
    for (auto& i : gIndices) i = static_cast<std::uint8_t>(rng() % 3);
    std::vector<std::vector<Color>> expected;
    const fs::path path = dir / "film.gif";
    gif::Film film;
    film.Begin(path.string(), w, h, c.table);
    film.AddFrame(0, 0, w, h, 4, IndexRows);
    expected.push_back(Shown(c.table));
    for (const auto& changes : c.frames) {
      std::vector<kernel::Rect> areas;
      int next = 0;
      for (const Change& ch : changes) {
        areas.push_back({ch.x, ch.y, ch.fw, ch.fh});
        if (ch.colours == 0) continue;
        for (int y = ch.y; y < ch.y + ch.fh; ++y)
          for (int x = ch.x; x < ch.x + ch.fw; ++x)
            if (rng() % 2) {
              const unsigned index = ch.colours == 256 ? next++ % 256 : rng() % ch.colours;
              gIndices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(index);
            }
      }
      film.AddFrame(areas, 5, IndexRows);
      expected.push_back(Shown(c.table));
    }
    film.Finish();

    const DecodedFilm d = DecodeFilm(path);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(d.frames[i].picture == expected[i]) << "frame " << i;
    const MagickFilm m = ReadWithImageMagick(path, w, h);
    ASSERT_EQ(m.pictures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(m.pictures[i] == expected[i]) << "ImageMagick, frame " << i;
  }
}

// A snapshot may be taken while a film records, even from inside a frame's row source.
TEST(FilmWriter, StillsSavedWhileAFilmIsWrittenLeaveItAlone) {
  iotest::TempDir dir;
  const int w = 96, h = 64;
  gWidth = w;
  gIndices.resize(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(5);
  for (auto& i : gIndices) i = static_cast<std::uint8_t>(rng() % 200);  // many strings stored

  gif::ColorTable filmTable;
  for (int i = 0; i < 768; ++i) filmTable[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 11 + 1);
  const gif::ColorTable stillTable = gif::DefaultColorTable();
  auto stillIndex = [](int x, int y) { return static_cast<std::uint8_t>((x * 5 + y * y) % 256); };
  const gif::RowSource stillRows = [&](int x, int y, int width, std::uint8_t* out) {
    for (int i = 0; i < width; ++i) out[i] = stillIndex(x + i, y);
  };
  int stills = 0;
  auto saveStill = [&] {
    gif::SaveGifRect((dir / ("still" + std::to_string(++stills) + ".gif")).string(), 0, 0, 99, 79, stillTable,
                     stillRows);
  };
  const gif::RowSource filmRows = [&](int x, int y, int width, std::uint8_t* out) {
    if (y == h / 2) saveStill();
    IndexRows(x, y, width, out);
  };

  std::vector<std::vector<Color>> expected;
  const fs::path path = dir / "film.gif";
  {
    gif::Film film;
    film.Begin(path.string(), w, h, filmTable);
    saveStill();
    film.AddFrame(0, 0, w, h, 4, filmRows);
    expected.push_back(Shown(filmTable));
    for (int y = 10; y < 40; ++y)
      for (int x = 3; x < 60; ++x) gIndices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(x * y);
    saveStill();
    film.AddFrame(3, 10, 57, 30, 6, filmRows);
    expected.push_back(Shown(filmTable));
    film.Finish();
  }
  ASSERT_EQ(stills, 4);

  const DecodedFilm d = DecodeFilm(path);
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_TRUE(d.frames[0].picture == expected[0]);
  EXPECT_TRUE(d.frames[1].picture == expected[1]);
  EXPECT_EQ(d.frames[1].delay, 6);

  std::vector<Color> still;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) still.push_back(TableColour(stillTable, stillIndex(x, y)));
  for (int i = 1; i <= stills; ++i) {
    SCOPED_TRACE(i);
    const DecodedFilm s = DecodeFilm(dir / ("still" + std::to_string(i) + ".gif"));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.version, "GIF87a");
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_TRUE(s.frames[0].picture == still);
  }
}

TEST(FilmWriter, AFilmThatCannotBeginOrIsNotFinishedLeavesNothingBehind) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "plain_file", "x");
  iotest::WriteFile(dir / "keep.gif", "an earlier film");
  const auto before = Listing(dir.path());
  gWidth = 8;
  gIndices.assign(64, 3);
  struct Case {
    const char* name;
    std::string path;
    const char* message;  // before ": " and the path
  };
  const Case cases[] = {
      {"folder is a file", (dir / "plain_file" / "a.gif").string(), "Pfad nicht gefunden"},
      {"folder does not exist", (dir / "missing" / "a.gif").string(), "Datei nicht gefunden"},
      {"target is a folder", dir.path().string(), "Dateizugriff verweigert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gif::Film film;
    try {
      film.Begin(c.path, 8, 8, gif::DefaultColorTable());
      film.AddFrame(0, 0, 8, 8, 3, IndexRows);
      film.Finish();
      ADD_FAILURE() << "no error";
    } catch (const kernel::IoError& e) {
      EXPECT_EQ(std::string(e.what()), c.message + (": " + c.path));
    }
    EXPECT_FALSE(film.IsOpen());
  }
  {
    gif::Film film;  // given up after two frames: the old file stays as it was
    film.Begin((dir / "keep.gif").string(), 8, 8, gif::DefaultColorTable());
    film.AddFrame(0, 0, 8, 8, 3, IndexRows);
    film.AddFrame(2, 2, 3, 3, 3, IndexRows);
  }
  {
    gif::Film film;  // a frame without a row source is refused and the film given up
    const std::string path = (dir / "keep.gif").string();
    film.Begin(path, 8, 8, gif::DefaultColorTable());
    film.AddFrame(0, 0, 8, 8, 3, IndexRows);
    try {
      film.AddFrame(0, 0, 8, 8, 3, gif::RowSource{});
      ADD_FAILURE() << "no error";
    } catch (const kernel::IoError& e) {
      EXPECT_EQ(std::string(e.what()), "Keine Bildquelle gesetzt: " + path);
    }
    EXPECT_FALSE(film.IsOpen());
  }
  EXPECT_EQ(Listing(dir.path()), before);
  const Bytes kept = ReadFile(dir / "keep.gif");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier film");
}

// ---- recordings of program runs ----

constexpr int kScreenW = 320, kScreenH = 256;

// The program with the sample parameter file on a small headless screen. Actions run after
// the given step; every step's screen is kept.
class FilmRun {
 public:
  // parameters: the parameter file's text; empty: the sample.
  explicit FilmRun(int w = kScreenW, int h = kScreenH, const std::string& parameters = "")
      : backend(w, h), width(w), height(h) {
    backend.exePath = (exeDir / "Io").string();
    if (parameters.empty()) {
      fs::copy_file(fs::path(IO_SOURCE_DIR) / "data" / "beispiel.par", exeDir / "beispiel.par");
    } else {
      iotest::WriteFile(exeDir / "beispiel.par", parameters);
    }
    backend.quitWhenScriptDone = false;
  }

  kernel::HeadlessBackend backend;
  int width, height;
  kernel::Kernel kernel;
  sim::Simulation sim;
  iotest::TempDir exeDir, workDir;
  std::map<int, std::function<void()>> after;  // step number (from 1) -> action

  // Per step: the screen after it, whether a recording ran after it, the caption shown
  // while it was made.
  std::vector<std::vector<Color>> screens;
  std::vector<bool> recording;
  std::vector<std::string> captions;
  std::function<void()> whileAsking;  // runs once, in the first tick a question is open
  int status = -1;

  void Type(char c) {
    backend.PushKey(c - 'a' + 'A');
    backend.PushText(std::string(1, c));
  }
  void Quit() { backend.PushQuit(0); }

  void Run() {
    iotest::WorkingDir cwd(workDir.path());
    sim::ResetSimulationState(sim, {"beispiel.par"});
    status = kernel::RunApplication(
        kernel, backend, [this] { sim::StartRun(sim, kernel); }, [this] { Hook(); });
  }

  int Steps() const { return static_cast<int>(screens.size()); }
  // The steps (from 1) after which a recording ran.
  std::vector<int> RecordedSteps() const {
    std::vector<int> s;
    for (int i = 0; i < Steps(); ++i)
      if (recording[static_cast<std::size_t>(i)]) s.push_back(i + 1);
    return s;
  }

 private:
  void Hook() {
    const double before = sim.model.SimTime;
    const std::string caption = backend.mainCaption;
    if (kernel.dialogOpen && whileAsking) {
      auto once = std::move(whileAsking);
      whileAsking = nullptr;
      once();
    }
    sim::RunStep(sim, kernel);
    if (sim.model.SimTime == before) return;
    screens.push_back(kernel.surface.canvas.pixels);
    recording.push_back(kernel::Recording(kernel));
    captions.push_back(caption);
    const auto it = after.find(Steps());
    if (it != after.end()) it->second();
  }
};

// Checks a recorded film against the screens of the given steps and their delays, with
// both readers.
void ExpectFilm(const fs::path& path, const FilmRun& run, const std::vector<int>& steps,
                const std::vector<int>& delays) {
  const DecodedFilm d = DecodeFilm(path);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.version, "GIF89a");
  EXPECT_EQ(d.width, run.width);
  EXPECT_EQ(d.height, run.height);
  EXPECT_TRUE(d.loopsForever);
  ASSERT_EQ(d.frames.size(), steps.size());
  std::vector<int> got;
  for (const Frame& f : d.frames) got.push_back(f.delay);
  EXPECT_EQ(got, delays);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(d.frames[i].picture == run.screens[static_cast<std::size_t>(steps[i] - 1)])
        << "frame " << i << " is not the screen after step " << steps[i];
  }
  EXPECT_EQ(d.frames[0].width * d.frames[0].height, run.width * run.height) << "the first frame is whole";
  long long area = 0;
  for (const Frame& f : d.frames) area += static_cast<long long>(f.width) * f.height;
  EXPECT_LT(area, static_cast<long long>(d.frames.size()) * run.width * run.height * 3 / 4)
      << "later frames hold only what changed";

  ASSERT_TRUE(HaveImageMagick()) << "ImageMagick is missing (scripts/deps installs it)";
  const MagickFilm m = ReadWithImageMagick(path, run.width, run.height);
  EXPECT_EQ(m.delays, delays);
  EXPECT_TRUE(m.loopsForever);
  ASSERT_EQ(m.pictures.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_TRUE(m.pictures[i] == run.screens[static_cast<std::size_t>(steps[i] - 1)]) << "ImageMagick, frame " << i;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(Recording, KeyAFilmsEveryStepAsTheScreenShowedItUntilPressedAgain) {
  FilmRun run;
  iotest::WriteFile(run.workDir / "IoFilm01.gif", "a film from before");
  run.after[3] = [&] { run.Type('a'); };
  run.after[15] = [&] { run.Type('a'); };
  run.after[18] = [&] { run.Quit(); };
  run.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.backend.errors.empty());
  // The key is taken by the step after it is typed.
  EXPECT_EQ(run.RecordedSteps(), Range(4, 15));
  // The next free number; the older film is left alone.
  EXPECT_EQ(Listing(run.workDir.path()), (std::set<std::string>{"IoFilm01.gif", "IoFilm02.gif"}));
  EXPECT_EQ(ReadFile(run.workDir / "IoFilm01.gif").size(), 18u);
  // The caption says so while recording, and nothing is drawn onto the picture.
  EXPECT_EQ(run.captions[4], "Io: Aufnahme: IoFilm02.gif");
  EXPECT_EQ(run.captions[15], "Io: Aufnahme: IoFilm02.gif");
  EXPECT_EQ(run.captions[2], "Io");
  EXPECT_EQ(run.captions[17], "Io");
  ExpectFilm(run.workDir / "IoFilm02.gif", run, Range(4, 15), std::vector<int>(12, 3));
}

bool HaveGifsicle() { return std::system("command -v gifsicle >/dev/null 2>&1") == 0; }

// gifsicle -O3 of a film: not smaller than the film, and showing the same pictures. The
// film's table holds no more entries than its colours (and a transparent index) need.
void ExpectNoLargerThanGifsicle(const fs::path& film, const std::vector<std::vector<Color>>& pictures) {
  const fs::path optimised = film.string() + ".gifsicle.gif";
  const std::string said =
      Output("gifsicle -O3 '" + film.string() + "' -o '" + optimised.string() + "' 2>&1");
  ASSERT_TRUE(fs::exists(optimised)) << said;
  EXPECT_LE(fs::file_size(film), fs::file_size(optimised));
  const DecodedFilm ours = DecodeFilm(film), theirs = DecodeFilm(optimised);
  ASSERT_EQ(ours.error, "");
  ASSERT_EQ(theirs.error, "");
  ASSERT_EQ(ours.frames.size(), pictures.size());
  ASSERT_EQ(theirs.frames.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_TRUE(ours.frames[i].picture == pictures[i]) << "frame " << i;
    EXPECT_TRUE(theirs.frames[i].picture == pictures[i]) << "gifsicle's frame " << i;
  }

  std::set<Color> shown;
  for (const auto& p : pictures) shown.insert(p.begin(), p.end());
  int entries = 2;
  while (entries < static_cast<int>(shown.size()) + 1) entries *= 2;
  GifFileType* g = DGifOpenFileName(film.c_str(), nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(DGifSlurp(g), GIF_OK);
  EXPECT_LE(g->SColorMap->ColorCount, std::min(entries, 256)) << shown.size() << " colours shown";
  DGifCloseFile(g, nullptr);
}

// Films of program runs are as small as gifsicle's strongest optimisation makes them, and
// still show every step: frame by frame with giflib, and again after gifsicle rewrote them.
// Frames after the first that show fewer colours than it need the codes of those colours
// only.
TEST(Recording, FilmsAreNoLargerThanGifsicleMakesThemAndShowEveryStep) {
  ASSERT_TRUE(HaveGifsicle()) << "gifsicle is missing (scripts/deps installs it)";
  struct Case {
    const char* name;
    int width, height;
    std::string parameters;  // empty: the sample
    int first, last;         // the steps recorded
  };
  const Case cases[] = {
      {"the sample", kScreenW, kScreenH, "", 3, 42},
      {"the true telescope row alone, full screen", 1280, 1024,
       "Fernrohr\nnur die wahre Zeile\n1000\nj\nj\nn\nn\n20\n", 5, 14},
      {"the co-rotating view with both rows, full screen", 1280, 1024,
       "Mitrotierend\nbeide Zeilen\n2.5\nn\nj\nj\nj\n20\n", 3, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmRun run(c.width, c.height, c.parameters);
    run.after[c.first - 1] = [&] { run.Type('a'); };
    run.after[c.last] = [&] { run.Type('a'); };
    run.after[c.last + 2] = [&] { run.Quit(); };
    run.Run();
    ASSERT_EQ(run.RecordedSteps(), Range(c.first, c.last));
    const fs::path film = run.workDir / "IoFilm01.gif";
    const int frames = c.last - c.first + 1;
    ExpectFilm(film, run, Range(c.first, c.last), std::vector<int>(static_cast<std::size_t>(frames), 3));
    std::vector<std::vector<Color>> pictures;
    for (int step : Range(c.first, c.last)) pictures.push_back(run.screens[static_cast<std::size_t>(step - 1)]);
    ExpectNoLargerThanGifsicle(film, pictures);
  }
}

// The same for a film of many colours: a ground of 200 shades under squares that move.
TEST(FilmWriter, AFilmOfManyColoursIsNoLargerThanGifsicleMakesIt) {
  ASSERT_TRUE(HaveGifsicle()) << "gifsicle is missing (scripts/deps installs it)";
  iotest::TempDir dir;
  gif::ColorTable table;
  for (int i = 0; i < 256; ++i) {
    table[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i);
    table[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(255 - i);
    table[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i * 37);
  }
  const int w = 240, h = 160;
  gWidth = w;
  const auto ground = [](int x, int y) { return static_cast<std::uint8_t>((x + y / 4) % 200); };
  struct Square {
    int x, y, dx, dy, size, colour;
  };
  std::vector<Square> squares = {{10, 10, 3, 1, 12, 201}, {100, 40, -2, 2, 20, 230}, {50, 120, 4, -1, 8, 255}};
  const auto paint = [&] {
    gIndices.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) gIndices[static_cast<std::size_t>(y) * w + x] = ground(x, y);
    for (const Square& q : squares)
      for (int y = q.y; y < q.y + q.size; ++y)
        for (int x = q.x; x < q.x + q.size; ++x)
          gIndices[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(q.colour);
  };
  std::vector<std::vector<Color>> pictures;
  const fs::path path = dir / "film.gif";
  gif::Film film;
  film.Begin(path.string(), w, h, table);
  paint();
  film.AddFrame(0, 0, w, h, 4, IndexRows);
  pictures.push_back(Shown(table));
  for (int frame = 0; frame < 30; ++frame) {
    std::vector<kernel::Rect> areas;
    for (Square& q : squares) {
      areas.push_back({q.x, q.y, q.size, q.size});
      if (q.x + q.dx < 0 || q.x + q.dx + q.size > w) q.dx = -q.dx;
      if (q.y + q.dy < 0 || q.y + q.dy + q.size > h) q.dy = -q.dy;
      q.x += q.dx;
      q.y += q.dy;
      areas.push_back({q.x, q.y, q.size, q.size});
    }
    paint();
    film.AddFrame(areas, 4, IndexRows);
    pictures.push_back(Shown(table));
  }
  film.Finish();
  ExpectNoLargerThanGifsicle(path, pictures);
}

// A frame whose colours all sit among the first four entries of the table codes at two bits.
// Which four colours let the most frames do so is found here by trying every choice of four;
// the writer must reach that many. These frames are such that none of the orders its search
// starts from does, nor one swap of two entries, nor one round of swaps.
TEST(FilmWriter, TheColourTableOrderLetsTheMostFramesCodeAtTwoBits) {
  const std::vector<std::vector<int>> colours = {{5, 6, 2, 7}, {4, 7, 5}, {6, 1, 0, 3}, {2, 4},
                                                 {2, 5},       {2, 1, 7}, {7, 2},       {2, 3, 6, 7},
                                                 {3, 7, 5, 1}, {5, 4},    {6, 2, 0},    {2, 3}};
  gif::ColorTable table{};
  for (int i = 0; i < 8; ++i) {
    table[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(30 * i);
    table[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(255 - 30 * i);
    table[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i % 2 ? 200 : 50);
  }
  const int w = 32, h = 32;
  gWidth = w;
  gIndices.assign(static_cast<std::size_t>(w) * h, 0);
  iotest::TempDir dir;
  const fs::path path = dir / "film.gif";
  gif::Film film;
  film.Begin(path.string(), w, h, table);
  film.AddFrame(0, 0, w, h, 5, IndexRows);
  std::vector<std::vector<Color>> pictures = {Shown(table)};
  std::vector<unsigned> shows = {1u};  // the colours of each frame; the first is all colour 0
  for (std::size_t k = 0; k < colours.size(); ++k) {
    // Every pixel changes, so each frame is whole and shows exactly its colours.
    const std::vector<int>& set = colours[k];
    const auto n = set.size();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t& p = gIndices[static_cast<std::size_t>(y) * w + x];
        std::size_t i = (static_cast<std::size_t>(x + 3 * y) + k) % n;
        if (set[i] == p) i = (i + 1) % n;
        p = static_cast<std::uint8_t>(set[i]);
      }
    }
    unsigned mask = 0;
    for (int c : set) mask |= 1u << c;
    shows.push_back(mask);
    film.AddFrame(0, 0, w, h, 5, IndexRows);
    pictures.push_back(Shown(table));
  }
  film.Finish();

  int most = 0;
  for (unsigned four = 0; four < 256; ++four) {
    if (std::popcount(four) != 4) continue;
    const auto fit = std::count_if(shows.begin(), shows.end(), [&](unsigned m) { return (m & ~four) == 0; });
    most = std::max(most, static_cast<int>(fit));
  }
  EXPECT_EQ(most, 5);  // {2, 4, 5, 7}

  const DecodedFilm d = DecodeFilm(path);
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.frames.size(), pictures.size());
  int narrow = 0;
  for (std::size_t i = 0; i < d.frames.size(); ++i) {
    EXPECT_EQ(d.frames[i].picture, pictures[i]) << "frame " << i;
    if (std::max(d.frames[i].largestIndex, d.frames[i].transparent) < 4) ++narrow;
  }
  EXPECT_EQ(narrow, most);
}

TEST(Recording, DelaysFollowTheFrameDelayAndFastStepsShareAFrame) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // before "a"
    int steps;              // recorded before the window is closed
    std::vector<int> frameSteps;  // counted from the first recorded step
    std::vector<int> delays;
  };
  const int L = kernel::kVkLeft, R = kernel::kVkRight;
  const Case cases[] = {
      {"64 ms", {L}, 4, {1, 2, 3, 4}, {6, 6, 6, 6}},
      {"128 ms", {L, L}, 3, {1, 2, 3}, {13, 13, 13}},
      // 20 steps of 1 ms fill the shortest delay; the last 5 are written when the film ends.
      {"1 ms", {R, R, R, R, R}, 45, {20, 40, 45}, {2, 2, 2}},
      // 8 ms: 24 ms make 2 and leave 4 over, which with 16 more make the next 2; the last
      // step's 8 ms are written as the shortest delay when the film ends.
      {"8 ms", {R, R}, 9, {3, 5, 8, 9}, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmRun run;
    run.after[2] = [&] {
      for (int k : c.keys) run.backend.PushKey(k);
      run.Type('a');
    };
    const int first = 3 + static_cast<int>(c.keys.size());
    // Closing the window ends the film properly.
    run.after[first + c.steps - 1] = [&] { run.Quit(); };
    run.Run();
    ASSERT_EQ(run.RecordedSteps(), Range(first, first + c.steps - 1));
    std::vector<int> steps;
    for (int s : c.frameSteps) steps.push_back(first + s - 1);
    ExpectFilm(run.workDir / "IoFilm01.gif", run, steps, c.delays);
  }
}

TEST(Recording, EscAndCtrlCFinishTheFilm) {
  {
    SCOPED_TRACE("Esc");
    FilmRun run;
    bool finishedWhenAsked = false;
    run.after[2] = [&] { run.Type('a'); };
    run.after[6] = [&] { run.backend.PushKey(kernel::kVkEscape); };
    run.whileAsking = [&] {
      // The restart asks its questions: the film is complete by then.
      finishedWhenAsked =
          !kernel::Recording(run.kernel) && fs::exists(run.workDir / "IoFilm01.gif");
      run.Quit();
    };
    run.Run();
    EXPECT_TRUE(finishedWhenAsked);
    EXPECT_EQ(run.RecordedSteps(), Range(3, 6));
    ExpectFilm(run.workDir / "IoFilm01.gif", run, Range(3, 6), {3, 3, 3, 3});
  }
  {
    SCOPED_TRACE("Ctrl+C");
    FilmRun run;
    run.after[2] = [&] { run.Type('a'); };
    run.after[5] = [&] { run.backend.PushKey('C', kernel::kModCtrl); };
    run.Run();
    EXPECT_EQ(run.status, 0);
    ExpectFilm(run.workDir / "IoFilm01.gif", run, Range(3, 5), {3, 3, 3});
  }
}

// Runs `body` in a child that has dropped root (which ignores permission bits); returns
// what it wrote to the pipe, or a note of how it ended.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // As root, drop to nobody; anyone else is bound by the permission bits already.
    const bool dropFailed = geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0);
    std::string message = dropFailed ? "could not drop root" : body();
    if (write(fds[1], message.data(), message.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) message += " (child failed)";
  return message;
}

TEST(Recording, AFolderWithoutWritePermissionIsReportedAndTheRunGoesOn) {
  FilmRun run;
  ASSERT_EQ(chmod(run.workDir.path().c_str(), 0555), 0);
  ASSERT_EQ(chmod(run.exeDir.path().c_str(), 0755), 0);
  const std::string said = AsUnprivileged([&] {
    run.after[3] = [&] { run.Type('a'); };
    run.after[10] = [&] { run.Quit(); };
    run.Run();
    std::string s;
    for (const std::string& e : run.backend.errors) s += e + "|";
    s += "steps " + std::to_string(run.Steps()) + ", recorded " + std::to_string(run.RecordedSteps().size()) +
         ", caption " + run.captions.back();
    return s;
  });
  chmod(run.workDir.path().c_str(), 0755);
  EXPECT_EQ(said, "Dateizugriff verweigert: IoFilm01.gif|steps 10, recorded 0, caption Io");
  EXPECT_TRUE(Listing(run.workDir.path()).empty());
}

TEST(Recording, ABatchRunFilmsEveryStep) {
  iotest::TempDir exeDir, workDir;
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "data" / "beispiel.par", exeDir / "beispiel.par");
  iotest::WorkingDir cwd(workDir.path());
  const auto parsed = sim::ParseCommandLine(
      {"--batch", "--days", "2", "--size", "160x120", "--record", "run.gif", "beispiel.par"});
  ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
  sim::Simulation batch;
  kernel::Kernel batchKernel;
  EXPECT_EQ(sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string()), 0);
  const DecodedFilm d = DecodeFilm(workDir / "run.gif");
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, 160);
  EXPECT_EQ(d.height, 120);
  EXPECT_TRUE(d.loopsForever);
  // 2 days of 20 steps each, a frame per step.
  ASSERT_EQ(d.frames.size(), 40u);
  for (const Frame& f : d.frames) EXPECT_EQ(f.delay, 3);
  EXPECT_TRUE(d.frames.back().picture == batchKernel.surface.canvas.pixels);
  EXPECT_FALSE(d.frames[38].picture == d.frames[39].picture);
  EXPECT_EQ(Listing(workDir.path()), std::set<std::string>{"run.gif"});
}

// A film and a plot larger than 1280 x 1024 hold the whole picture, not its top left part.
TEST(Recording, ABatchFilmAndPlotCoverThePictureAtAnySize) {
  for (const char* size : {"2000x1500", "1920x1080"}) {
    SCOPED_TRACE(size);
    iotest::TempDir exeDir, workDir;
    // 20 steps a day: 4 steps, 4 frames.
    iotest::WriteFile(exeDir / "p.par", "x\ny\n2.5\nn\nj\nj\nj\n20\n");
    iotest::WorkingDir cwd(workDir.path());
    const auto parsed = sim::ParseCommandLine({"--batch", "--days", "0.2", "--size", size, "--record",
                                               "run.gif", "--plot", "plot.gif", "p.par"});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
    const int w = parsed.options.width, h = parsed.options.height;
    sim::Simulation batch;
    kernel::Kernel batchKernel;
    testing::internal::CaptureStdout();
    const int status = sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    const DecodedFilm d = DecodeFilm(workDir / "run.gif");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    ASSERT_EQ(d.frames.size(), 4u);
    EXPECT_EQ(d.frames[0].width * d.frames[0].height, w * h) << "the first frame is whole";
    EXPECT_TRUE(d.frames.back().picture == batchKernel.surface.canvas.pixels);
    const iotest::DecodedGif plot = iotest::DecodeGif(workDir / "plot.gif");
    ASSERT_TRUE(plot.ok) << plot.error;
    EXPECT_EQ(plot.width, w);
    EXPECT_EQ(plot.height, h);
    EXPECT_TRUE(plot.pixels == sim::MeasurementPicture(batch, batchKernel, false).canvas.pixels);
  }
}

TEST(Recording, ABatchFilmThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
  iotest::TempDir exeDir, workDir;
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "data" / "beispiel.par", exeDir / "beispiel.par");
  iotest::WriteFile(workDir / "plain_file", "x");
  iotest::WorkingDir cwd(workDir.path());
  const auto parsed = sim::ParseCommandLine(
      {"--batch", "--days", "1", "--size", "64x48", "--record", "plain_file/run.gif", "beispiel.par"});
  ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
  testing::internal::CaptureStderr();
  sim::Simulation batch;
  kernel::Kernel batchKernel;
  const int status = sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Io: Pfad nicht gefunden: plain_file/run.gif\n");
  EXPECT_GT(batch.model.SimTime, 0.95) << "the run itself went on";
  EXPECT_EQ(Listing(workDir.path()), std::set<std::string>{"plain_file"});
}

TEST(Recording, ABatchRunInterruptedBySignalFinishesItsFilm) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    iotest::TempDir workDir;
    iotest::WriteFile(workDir / "p.par", "x\ny\n1000\nn\nj\nj\nn\n20\n");
    iotest::RunningExecutable io(fs::path(IO_BINARY_DIR) / "Io",
                                 {"--batch", "--days", "20000", "--size", "64x48", "--record",
                                  "run.gif", "p.par"},
                                 workDir.path());
    // Once the film is being written (its temporary file is there), the user interrupts.
    // The check of --record before the run makes a probe of the same shape that lives a few
    // microseconds, before the run catches signals: only a file seen twice 20 ms apart counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::set<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::set<std::string> now = Listing(workDir.path());
      if (now.size() >= 2 && now == seen) break;
      seen = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(io.pid(), signal), 0);
    const iotest::ExeResult r = io.Finish();
    EXPECT_EQ(r.status, 128 + signal);
    EXPECT_EQ(r.err, "Io: Stapellauf abgebrochen; die Aufnahme ist bis hierher gespeichert\n");
    EXPECT_EQ(Listing(workDir.path()), (std::set<std::string>{"p.par", "run.gif"}))
        << "the film in place, no temporary file left";
    const DecodedFilm d = DecodeFilm(workDir / "run.gif");
    EXPECT_EQ(d.error, "");
    EXPECT_GE(d.frames.size(), 1u);
  }
}

}  // namespace
