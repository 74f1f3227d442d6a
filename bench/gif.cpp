// This writer against giflib's encoder on the same 1280 x 1024 index images, and a whole
// screen snapshot. Prints the time and size ratios after the table. On a shared machine run
//   bench_gif --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// so that both encoders see the same load; the ratios then use the medians.
#include <gif_lib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gif/gif.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/snapshot.h"

namespace {

constexpr int kW = 1280, kH = 1024;

std::string gDir;
std::vector<std::uint8_t> gPixels;
// Must be set again whenever gPixels is assigned, since the vector may then move its buffer. The
// row callbacks are plain functions and reach the image only through this pointer.
const std::uint8_t* gData = nullptr;  // gPixels.data(), read by the pixel source
std::map<std::string, double> gSizes;  // bytes of the last file of each benchmark

// Draws a picture of palette indices with large even areas. Later tests overwrite earlier ones, so
// the small disc covers the ring where they meet.
std::vector<std::uint8_t> SceneImage() {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(kW) * kH, 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t c = y > 760 ? 7 : 0;
      const int dx = x - 640, dy = y - 380;
      if (dx * dx + dy * dy < 160 * 160) c = 14;
      // Squared distances between 89,400 and 90,600 give radii from about 299 to 301, a ring some
      // two pixels wide.
      if (dx * dx + dy * dy > 300 * 300 - 600 && dx * dx + dy * dy < 300 * 300 + 600) c = 8;
      const int ex = x - 940, ey = y - 380;
      if (ex * ex + ey * ey < 30 * 30) c = 6;
      if (y > 780 && y < 800 && x % 9 < 6) c = 15;  // a line of text
      // Integer division moves the line one pixel to the right every two rows, from x 640 to 799.
      if (x == 640 + (y - 380) / 2 && y > 380 && y < 700) c = 12;
      p[static_cast<std::size_t>(y) * kW + x] = c;
    }
  }
  return p;
}

std::vector<std::uint8_t> NoiseImage() {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(kW) * kH);
  // The fixed seed gives the same noise in every run, so file sizes can be compared. Random
  // indices leave the compression hardly any repeats to use.
  std::mt19937 rng(42);
  for (auto& v : p) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return p;
}

// Both images are built on the first call and kept; the benchmarks make that call before their
// timed loops.
const std::vector<std::uint8_t>& Image(int kind) {
  static const std::vector<std::uint8_t> scene = SceneImage(), noise = NoiseImage();
  return kind == 0 ? scene : noise;
}

// Without noinline the compiler could merge the calls into a block copy, and the cost of one call
// per pixel would not be measured.
[[gnu::noinline]] std::uint8_t ImagePixel(int x, int y) { return gData[static_cast<std::size_t>(y) * kW + x]; }
void PixelByPixel(int x, int y, int width, std::uint8_t* out) {
  for (int i = 0; i < width; ++i) out[i] = ImagePixel(x + i, y);
}

gif::ColorTable GreyishTable() {
  gif::ColorTable t;
  // The cast wraps at 256: entry 100 gets the bytes 300, 301 and 302, stored as 44, 45 and 46.
  // Giflib below builds the same colours, so both files carry an equal table.
  for (int i = 0; i < 768; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return t;
}
void ImageRow(int x, int y, int width, std::uint8_t* out) {
  std::memcpy(out, gData + static_cast<std::size_t>(y) * kW + x, static_cast<std::size_t>(width));
}

double FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

// Rows of indices, as giflib gets them.
void OwnWriter(benchmark::State& state) {
  gPixels = Image(static_cast<int>(state.range(0)));
  gData = gPixels.data();
  const gif::ColorTable table = GreyishTable();
  const std::string path = gDir + "/own.gif";
  for (auto _ : state) gif::SaveGifRect(path, 0, 0, kW - 1, kH - 1, table, ImageRow);
  // Each iteration writes the same path again, so this is the size of the last file. main looks it
  // up as "own0" or "own1".
  gSizes["own" + std::to_string(state.range(0))] = FileSize(path);
  state.counters["bytes"] = FileSize(path);
}

// The same with the rows filled by a call per pixel.
void OwnWriterPerPixel(benchmark::State& state) {
  gPixels = Image(static_cast<int>(state.range(0)));
  gData = gPixels.data();
  const gif::ColorTable table = GreyishTable();
  const std::string path = gDir + "/own_pixel.gif";
  for (auto _ : state) gif::SaveGifRect(path, 0, 0, kW - 1, kH - 1, table, PixelByPixel);
  state.counters["bytes"] = FileSize(path);
}

void Giflib(benchmark::State& state) {
  std::vector<std::uint8_t> pixels = Image(static_cast<int>(state.range(0)));
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    map->Colors[i] = {static_cast<GifByteType>(3 * i), static_cast<GifByteType>(3 * i + 1),
                      static_cast<GifByteType>(3 * i + 2)};
  }
  const std::string path = gDir + "/giflib.gif";
  for (auto _ : state) {
    int err = 0;
    // false lets giflib overwrite the file left by the iteration before.
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
    if (g == nullptr) throw std::runtime_error("EGifOpenFileName failed");
    EGifSetGifVersion(g, false);
    // The first failure stops the later calls. The image has no colour map of its own and uses the
    // global one.
    bool ok = EGifPutScreenDesc(g, kW, kH, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(g, 0, 0, kW, kH, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kH; ++y) {
      ok = EGifPutLine(g, pixels.data() + static_cast<std::size_t>(y) * kW, kW) == GIF_OK;
    }
    // The close stands first in the condition so that it runs even when a write has failed; it
    // also ends the file and frees the handle.
    if (EGifCloseFile(g, &err) != GIF_OK || !ok) throw std::runtime_error("giflib failed");
  }
  GifFreeMapObject(map);
  gSizes["giflib" + std::to_string(state.range(0))] = FileSize(path);
  state.counters["bytes"] = FileSize(path);
}

void ScreenSnapshot(benchmark::State& state) {
  using namespace kernel;
  Surface screen;
  PaletteState& paletteState = screen.palette;
  for (int i = 0; i < 256; ++i) {
    // Entry 1 becomes red 28, green 52, blue 16. The colours repeat after 64 entries, but the
    // scene uses only indices below 16, which stay distinct.
    const int r = 4 * ((i * 7) % 64), g = 4 * ((i * 13) % 64), b = 4 * ((i % 16) * 4);
    paletteState.Palette[i] = MakeColor(r, g, b);
    // The same colour again with blue first; both tables must agree.
    paletteState.PaletteRGB[i] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(r), 0};
  }
  Canvas& c = screen.canvas;
  c.Resize(kW, kH, 0);
  const auto& scene = Image(0);
  for (int y = 0; y < kH; ++y) {
    // The canvas holds colours, not indices, so the snapshot has to turn each pixel back into an
    // index.
    for (int x = 0; x < kW; ++x) c.SetPixel(x, y, paletteState.Palette[scene[static_cast<std::size_t>(y) * kW + x]]);
  }
  // The palette's components are all multiples of 4, so 13 makes sure that no entry equals this
  // colour.
  c.FillRect(100, 100, 300, 200, MakeColor(72, 13, 13));  // a shaded fill: index 255
  const std::string path = gDir + "/screen.gif";
  for (auto _ : state) SaveScreenGif(screen, path, 0, 0, kW - 1, kH - 1);
  state.counters["bytes"] = FileSize(path);
}

// The argument name becomes part of the run name, "OwnWriter/noise:0", which main puts together
// again to find the times.
BENCHMARK(OwnWriter)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);
BENCHMARK(OwnWriterPerPixel)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib)->Arg(0)->Arg(1)->ArgName("noise")->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenSnapshot)->Unit(benchmark::kMillisecond);

// Keeps the processor time per iteration (the machine is shared, wall time is noisy) of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions the median stands for the benchmark.
      if (r.run_type == Run::RT_Iteration && !times.count(r.run_name.str() + "#median")) {
        times[r.run_name.str()] = r.GetAdjustedCPUTime();
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[r.run_name.str()] = r.GetAdjustedCPUTime();
        // This entry only marks that a median is stored, so that a single repetition reported
        // later does not replace it.
        times[r.run_name.str() + "#median"] = 1;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // /dev/shm is held in memory on Linux, which keeps the disk out of the timings; /tmp serves
  // where it cannot be used. mkdtemp fills in these arrays, and gDir must be set before any
  // benchmark runs.
  char tmpl[] = "/dev/shm/bench_gif.XXXXXX";
  char tmpl2[] = "/tmp/bench_gif.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) dir = mkdtemp(tmpl2);
  if (dir == nullptr) return 1;
  gDir = dir;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (int kind : {0, 1}) {
    const std::string arg = "/noise:" + std::to_string(kind);
    const std::string own = "OwnWriter" + arg, lib = "Giflib" + arg;
    // A benchmark filter may have left out one of the two; without both times there is no ratio.
    if (!reporter.times.count(own) || !reporter.times.count(lib)) continue;
    std::printf("%s image: processor time own/giflib = %.2f, size own/giflib = %.3f\n",
                kind == 0 ? "scene" : "noise", reporter.times[own] / reporter.times[lib],
                gSizes["own" + std::to_string(kind)] / gSizes["giflib" + std::to_string(kind)]);
  }
  std::filesystem::remove_all(gDir);
  return 0;
}
