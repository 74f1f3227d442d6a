/*
 * Runs the program under test either inside the test process, on scripted input and a virtual
 * clock, or as a child process whose output goes to files. For a run in the process, keys are
 * queued first; Run or RunLogged then switches to the working folder, plays them and leaves the
 * final state in the Program object, and RunLogged also records the state around every step call.
 * For a child, the output is read back once it has been waited for. Destructors release folders,
 * processes and the reading thread, so a test that stops early cleans up too.
 */
#include "tests/support/program_support.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "kernel/drawing/palette.h"
#include "kernel/window/eingabe.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/physics/model.h"
#include "simulation/run/runcontrol.h"
#include "simulation/app/setup.h"

namespace iotest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X's inside the string it is given, so the buffer must be writable and
  // holds the real name afterwards.
  std::string pattern = (fs::temp_directory_path() / "io_test_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ReadFile(const fs::path& p) {
  // A file that cannot be opened gives "" and no error; RunningExecutable::Finish depends on this
  // when the child gave up before creating its output files.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RunningExecutable::RunningExecutable(const fs::path& exe, const std::vector<std::string>& args,
                                     const fs::path& cwd) {
  const std::string out = (io_ / "out").string(), err = (io_ / "err").string();
  // A failed fork leaves pid_ at -1, and Finish then returns the default result with status -1.
  pid_ = fork();
  if (pid_ == 0) {
    // The folder changes before execv, so a relative exe is looked up from cwd. Failures use
    // _exit, which runs none of the exit handlers copied from the parent and flushes none of its
    // buffers.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);  // never a window of some other kind
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
}

RunningExecutable::~RunningExecutable() {
  // pid_ is positive only while the child has not been waited for. Waiting after the kill leaves
  // no zombie, and the child is gone before io_ is removed.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ExeResult RunningExecutable::Finish() {
  ExeResult r;
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return r;
  // Once reaped, the number may go to another process, so the destructor must not kill it; a
  // second Finish returns the default result.
  pid_ = -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(io_ / "out");
  r.err = ReadFile(io_ / "err");
  return r;
}

ExeResult RunExecutable(const fs::path& exe, const std::vector<std::string>& args,
                        const fs::path& cwd) {
  return RunningExecutable(exe, args, cwd).Finish();
}

WorkingDir::WorkingDir(const fs::path& p) : previous_(fs::current_path()) {
  fs::current_path(p);
}

WorkingDir::~WorkingDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

Program::Program() { backend.exePath = (exeDir / "Io").string(); }

void Program::Answer(const std::string& typed) {
  // Text and Return share one time, the text pushed first: the first answer is stamped 1,050,000,
  // the second 1,100,000. An empty answer is Return alone.
  if (!typed.empty()) backend.PushText(typed, kernel::WindowId::Dialog, answerAt);
  backend.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog, answerAt);
  answerAt += 50'000;
}

void Program::Key(int vk, std::uint8_t modifiers) { backend.PushKey(vk, modifiers); }

void Program::Char(char c) {
  // A real keyboard sends the key-down of the key, then its text.
  if (c >= 'a' && c <= 'z') backend.PushKey(c - 'a' + 'A');
  backend.PushText(std::string(1, c));
}

int Program::Run(const std::vector<std::string>& args) {
  WorkingDir cwd(workDir.path());
  return sim::RunProgram(sim, kernel, backend, args);
}

namespace {

void LoggingStep(sim::Simulation& s, kernel::Kernel& k, std::vector<StepRecord>& log,
                 std::vector<kernel::Color>& dialogScreen) {
  StepRecord r;
  r.keysBefore = k.KeyBuffer;
  r.simTimeBefore = s.model.SimTime;
  r.microsBefore = k.backend->NowMicros();
  r.startedBefore = k.Started;
  if (k.dialogOpen) {
    r.prompt = k.dialog.prompt;
    if (dialogScreen.empty()) dialogScreen = k.surface.canvas.pixels;
  }
  if (!k.KeyBuffer.empty() && static_cast<unsigned char>(k.KeyBuffer.front()) == 115)
    r.screenBefore = k.surface.canvas.pixels;
  sim::RunStep(s, k);
  r.simTimeAfter = s.model.SimTime;
  r.timeStep = s.model.TimeStep;
  r.direction = s.model.Direction;
  r.frameDelay = s.run.FrameDelay;
  r.microsAfter = k.backend->NowMicros();
  r.startedAfter = k.Started;
  r.firstStepAfter = s.model.FirstStep;
  r.singleStep = s.run.SingleStep;
  r.paused = s.run.Paused;
  r.aborted = s.run.Aborted;
  r.snapshotCount = s.run.SnapshotCount;
  log.push_back(std::move(r));
}

}  // namespace

int Program::RunLogged(const std::vector<std::string>& args) {
  WorkingDir cwd(workDir.path());
  log.clear();
  firstDialogScreen.clear();
  sim::ResetSimulationState(sim, args);
  return kernel::RunApplication(
      kernel, backend, [this] { sim::StartRun(sim, kernel); },
      [this] { LoggingStep(sim, kernel, log, firstDialogScreen); });
}

// The calls A, A, no dialog, A, B, A give A, B, A: calls without a question are skipped and do not
// split a row.
std::vector<std::string> Program::Prompts() const {
  std::vector<std::string> prompts;
  for (const StepRecord& r : log)
    if (!r.prompt.empty() && (prompts.empty() || prompts.back() != r.prompt))
      prompts.push_back(r.prompt);
  return prompts;
}

// The pointers lead into log, so they are valid only until log changes, as at the next RunLogged.
std::vector<const StepRecord*> Program::Steps() const {
  std::vector<const StepRecord*> steps;
  for (const StepRecord& r : log)
    if (r.simTimeAfter != r.simTimeBefore) steps.push_back(&r);
  return steps;
}

const kernel::PaletteState& StartPalette() {
  static const kernel::PaletteState palette = [] {
    kernel::Surface s;
    kernel::InitPalette(s);
    return s.palette;
  }();
  return palette;
}

kernel::Color GifColour(int index) {
  // The index is not checked here and must lie inside the palette. MakeColor takes red first, so
  // element 2 of the entry serves as red and element 0 as blue.
  const auto& q = StartPalette().PaletteRGB[static_cast<std::size_t>(index)];
  return kernel::MakeColor(q[2], q[1], q[0]);  // as the GIF writer takes it from the palette
}

DecodedGif DecodeGif(const fs::path& p) {
  DecodedGif out;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(p.c_str(), &err);
  if (!gif) {
    out.error = GifErrorString(err);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    out.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &err);
    return out;
  }
  const SavedImage& img = gif->SavedImages[0];
  const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
  if (!map || img.ImageDesc.Left != 0 || img.ImageDesc.Top != 0) {
    out.error = "no colour map or offset image";
    DGifCloseFile(gif, &err);
    return out;
  }
  out.width = img.ImageDesc.Width;
  out.height = img.ImageDesc.Height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const int index = img.RasterBits[i];
    if (index >= map->ColorCount) {
      out.error = "pixel index beyond the colour map";
      DGifCloseFile(gif, &err);
      return out;
    }
    const GifColorType c = map->Colors[index];
    out.pixels[i] = kernel::MakeColor(c.Red, c.Green, c.Blue);
  }
  // img and map point into gif, so it is closed only after the pixels are copied.
  DGifCloseFile(gif, &err);
  out.ok = true;
  return out;
}

std::vector<kernel::Color> ScreenPixels() { return kernel::Screen().canvas.pixels; }

bool MakeDevice(const fs::path& p, const std::string& kind) {
  const unsigned minor = kind == "full" ? 7 : 3;
  return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

PipeReader::PipeReader(fs::path fifo) : fifo_(std::move(fifo)) {
  // Both ends open before anyone else's: a writer's open does not wait, and the reading ends
  // when the writer and our own end are closed, even if the pipe was replaced by a file.
  const int in = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Opening for writing would wait for a reader, but the read end is already open. O_NONBLOCK is
  // taken off below so that the thread's reads sleep until data comes.
  keeper_ = in >= 0 ? ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC) : -1;
  if (keeper_ < 0) {
    if (in >= 0) ::close(in);
    done_ = true;
    return;
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  // data_ has no lock: the thread alone appends to it, and Finish reads it after the join.
  thread_ = std::thread([this, in] {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n > 0) data_.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) break;
    }
    ::close(in);
    done_ = true;
  });
}

PipeReader::~PipeReader() { Finish(); }

std::string PipeReader::Finish() {
  // read reports the end only when no write end is left, so our own must close before the join.
  // Finish still waits for other writers; a repeated call returns the same data.
  if (keeper_ >= 0) ::close(keeper_);
  keeper_ = -1;
  if (thread_.joinable()) thread_.join();
  return data_;
}

}  // namespace iotest
