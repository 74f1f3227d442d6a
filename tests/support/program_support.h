// Whole program runs on the headless backend: temporary folders, scripted keys, step logs,
// snapshots read back with giflib.
#pragma once

#include <cstdint>
#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/canvas.h"
#include "kernel/drawing/surface.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/run/simulation.h"

namespace iotest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& p, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& p);

// The real executable run as a user runs it from a shell, with no display at all.
struct ExeResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};
ExeResult RunExecutable(const std::filesystem::path& exe, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);
// The same, started in the background: Finish waits for its end.
class RunningExecutable {
 public:
  RunningExecutable(const std::filesystem::path& exe, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd);
  ~RunningExecutable();
  RunningExecutable(const RunningExecutable&) = delete;
  RunningExecutable& operator=(const RunningExecutable&) = delete;
  int pid() const { return pid_; }
  ExeResult Finish();

 private:
  TempDir io_;
  int pid_ = -1;
};

// A device node made in a test's folder: "null" (1, 3) takes everything, "full" (1, 7) no
// byte. False where the test may not make one (not root).
bool MakeDevice(const std::filesystem::path& p, const std::string& kind);

// Reads a named pipe in the background, from before anything opens it for writing to the end
// of what is written: a reader, as `cat fifo > file` is one.
class PipeReader {
 public:
  explicit PipeReader(std::filesystem::path fifo);
  ~PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  // What came through; a pipe nobody wrote to gives "".
  std::string Finish();

 private:
  std::filesystem::path fifo_;
  std::string data_;
  int keeper_ = -1;  // our own write end
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The working folder for the lifetime of the object; the previous one comes back after.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& p);
  ~WorkingDir();

 private:
  std::filesystem::path previous_;
};

// What one call of the step hook saw.
struct StepRecord {
  std::string keysBefore;  // KeyBuffer before the call
  double simTimeBefore = 0, simTimeAfter = 0;
  double timeStep = 0;
  int direction = 0;
  std::int32_t frameDelay = 0;  // after the call
  std::int64_t microsBefore = 0, microsAfter = 0;
  bool startedBefore = false, startedAfter = false;
  bool firstStepAfter = false;
  bool singleStep = false, paused = false, aborted = false;
  std::int32_t snapshotCount = 0;
  std::string prompt;  // the question on display while the call ran, if a dialog was open
  // The screen before the call, kept only for a call that may save it ("s" next).
  std::vector<kernel::Color> screenBefore;
};

// The program as a user starts it: the executable "Io" in its own folder (which holds the
// parameter files), a separate working folder (Io.inf, snapshots).
class Program {
 public:
  Program();

  kernel::HeadlessBackend backend;
  // The program's own kernel and simulation, kept after a run for the test to look at.
  kernel::Kernel kernel;
  sim::Simulation sim;
  TempDir exeDir, workDir;

  // Scripted input.
  // Typed into the dialog, then Enter, not before answerAt (virtual time), which then moves on
  // by 50 ms: the questions stay open for a few ticks, as a user's would.
  void Answer(const std::string& typed = "");
  std::int64_t answerAt = 1'050'000;  // the virtual clock starts at 1 s
  void Key(int vk, std::uint8_t modifiers = 0);  // key-down in the main window
  void Char(char c);                             // a character key in the main window

  // Runs the whole program (sim::RunProgram) in the working folder.
  int Run(const std::vector<std::string>& args = {});
  // The same program entry with a step hook that calls RunStep and logs every call.
  int RunLogged(const std::vector<std::string>& args = {});
  std::vector<StepRecord> log;
  // The screen while the first question of the run was on display.
  std::vector<kernel::Color> firstDialogScreen;
  // The questions asked, in order (a question asked again in a row counts once).
  std::vector<std::string> Prompts() const;

  // Calls that made a simulation step (SimTime moved or a new run began with a step).
  std::vector<const StepRecord*> Steps() const;
};

// A GIF decoded by giflib: the first image's colours as 0x00RRGGBB, row by row.
struct DecodedGif {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<kernel::Color> pixels;
};
DecodedGif DecodeGif(const std::filesystem::path& p);
// The program's palette as a run starts with it, and the colour a GIF of its screen shows for
// entry `index` of it.
const kernel::PaletteState& StartPalette();
kernel::Color GifColour(int index);

// The running kernel's screen (framebuffer) as it is now.
std::vector<kernel::Color> ScreenPixels();

}  // namespace iotest
