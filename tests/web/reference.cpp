// The native side of the browser tests (tests/web/web_test.js).
//
//   web_reference frame W H OUT [--par NAME] EVENT...
//     Runs the whole program on the headless backend with a W x H client, the way the page
//     runs it (the program "Io" in the working folder, which holds Io.inf and the sample
//     parameter file; --par NAME is the first argument, --file PATH copies one more file
//     there; --dialog OUT2 also writes the dialog's last picture to OUT2; --e-at K has the K-th step take an "e", single steps, as a key pressed while the
//     page ran), plays the events and writes the
//     last picture as R, G, B, A bytes to OUT. Events: "enter" (Enter in the dialog),
//     "dialog:TEXT" (TEXT typed into the dialog),
//     "esc" (Esc in the main window), a single character (its key in the main window),
//     "wait:MS" (let MS milliseconds of ticks pass before the next event).
//   web_reference sky FROM TO
//     Prints the events of the real sky the Earth sees between the Julian days FROM and TO
//     (TT), one "kind,n,observed" line each, the observed moment as a Julian day (TT): what
//     tests/web/sky_oracle.js compares with its own computation.
//   web_reference gif IN OUT
//     Decodes the GIF IN with giflib and writes its first image as R, G, B, A bytes to OUT,
//     after a line "W H".
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace {

namespace fs = std::filesystem;

long long eAtStep = 0, stepsDone = 0;

// The step hook: counts the steps and puts the "e" in the key buffer when it is due.
void CountingStep(sim::Simulation& s, kernel::Kernel& k) {
  const double before = s.model.SimTime;
  sim::RunStep(s, k);
  if (s.model.SimTime != before && ++stepsDone == eAtStep - 1) {
    std::uint8_t key = 'e';
    kernel::OnKeyPressed(k, key);
  }
}

int Usage() {
  std::fprintf(stderr,
               "Aufruf: web_reference frame W H AUSGABE [--par NAME] EREIGNIS...\n"
               "        web_reference gif GIF AUSGABE\n");
  return 2;
}

bool WriteBytes(const std::string& path, const std::string& head, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool WriteCanvas(const std::string& path, const kernel::Canvas& c) {
  std::vector<unsigned char> bytes;
  bytes.reserve(c.pixels.size() * 4);
  for (kernel::Color p : c.pixels) {
    bytes.push_back(static_cast<unsigned char>(p >> 16));
    bytes.push_back(static_cast<unsigned char>(p >> 8));
    bytes.push_back(static_cast<unsigned char>(p));
    bytes.push_back(255);
  }
  return WriteBytes(path, std::to_string(c.width) + " " + std::to_string(c.height) + "\n", bytes);
}

int Frame(int argc, char** argv) {
  if (argc < 5) return Usage();
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const std::string out = argv[4];
  if (w <= 0 || h <= 0) return Usage();
  std::vector<std::string> args;
  std::vector<fs::path> files;
  std::string dialogOut;
  kernel::HeadlessBackend backend(w, h);
  backend.exePath = "Io";
  backend.quitDelayMicros = 200'000;
  for (int i = 5; i < argc; ++i) {
    const std::string e = argv[i];
    if (e == "--par" && i + 1 < argc) {
      args.push_back(argv[++i]);
    } else if (e == "--e-at" && i + 1 < argc) {
      eAtStep = std::atoll(argv[++i]);
      if (eAtStep < 2) return Usage();
    } else if (e == "--dialog" && i + 1 < argc) {
      dialogOut = argv[++i];
    } else if (e == "--file" && i + 1 < argc) {
      files.push_back(fs::absolute(argv[++i]));
    } else if (e == "enter") {
      backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog);
    } else if (e.rfind("dialog:", 0) == 0) {
      backend.PushText(e.substr(7), kernel::WindowId::Dialog);
    } else if (e == "esc") {
      backend.PushKey(kernel::kVkEscape);
    } else if (e.rfind("wait:", 0) == 0) {
      backend.PushPause(std::atoll(e.c_str() + 5) * 1000);
    } else if (e.size() == 1) {
      // A key as a keyboard sends it: its key-down, then its text.
      const char c = e[0];
      if (c >= 'a' && c <= 'z') backend.PushKey(c - 'a' + 'A');
      else if (c == ' ') backend.PushKey(kernel::kVkSpace);
      backend.PushText(e);
    } else {
      std::fprintf(stderr, "web_reference: unbekanntes Ereignis %s\n", e.c_str());
      return 2;
    }
  }
  // The page's folder: the built-in files, as the web build carries them.
  const fs::path dir = fs::temp_directory_path() / ("io_web_reference_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "Io.inf", dir / "Io.inf");
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "Io.en.inf", dir / "Io.en.inf");
  fs::copy_file(fs::path(IO_SOURCE_DIR) / "data" / "beispiel.par", dir / "beispiel.par");
  for (const fs::path& f : files) fs::copy_file(f, dir / f.filename(), fs::copy_options::overwrite_existing);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  sim::Simulation s;
  kernel::Kernel k;
  sim::ResetSimulationState(s, args);
  const int status = kernel::RunApplication(k, backend, [&s, &k] { sim::StartRun(s, k); },
                                            [&s, &k] { CountingStep(s, k); });
  fs::current_path(previous);
  fs::remove_all(dir);
  if (status != 0 || backend.stalled || backend.timedOut || backend.Pending() != 0) {
    std::fprintf(stderr, "web_reference: der Lauf passte nicht zu den Ereignissen\n");
    return 1;
  }
  if (!dialogOut.empty() && !WriteCanvas(dialogOut, backend.lastDialogFrame)) return 1;
  return WriteCanvas(out, k.surface.canvas) ? 0 : 1;
}

int Gif(int argc, char** argv) {
  if (argc != 4) return Usage();
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[2], &error);
  if (gif == nullptr) {
    std::fprintf(stderr, "web_reference: %s: %s\n", argv[2], GifErrorString(error));
    return 1;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    std::fprintf(stderr, "web_reference: %s: %s\n", argv[2], GifErrorString(gif->Error));
    DGifCloseFile(gif, &error);
    return 1;
  }
  const SavedImage& image = gif->SavedImages[0];
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
  const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
  std::vector<unsigned char> bytes;
  bool ok = map != nullptr;
  for (int i = 0; ok && i < w * h; ++i) {
    const int index = image.RasterBits[i];
    if (index >= map->ColorCount) {
      ok = false;
      break;
    }
    const GifColorType& col = map->Colors[index];
    bytes.insert(bytes.end(), {col.Red, col.Green, col.Blue, 255});
  }
  DGifCloseFile(gif, &error);
  if (!ok) {
    std::fprintf(stderr, "web_reference: %s: Farbindex ohne Farbe\n", argv[2]);
    return 1;
  }
  return WriteBytes(argv[3], std::to_string(w) + " " + std::to_string(h) + "\n", bytes) ? 0 : 1;
}

}  // namespace

int Sky(int argc, char** argv) {
  if (argc != 4) return 2;
  const double from = std::atof(argv[2]), to = std::atof(argv[3]);
  for (const sim::IoEvent& e : sim::sky::FindSkyEvents(sim::sky::kLightSpeed, from, to))
    std::printf("%s,%lld,%.9f\n", sim::EventKindName(e.kind), static_cast<long long>(e.n), e.tObserved);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "frame") return Frame(argc, argv);
  if (mode == "gif") return Gif(argc, argv);
  if (mode == "sky") return Sky(argc, argv);
  return Usage();
}
