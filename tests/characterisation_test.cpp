// Characterisation: whole program runs recorded tick by tick and compared with values captured
// once, in tests/characterisation/<run>.txt. They pin what the program shows and writes, so
// that a change of its inner structure that changes any of it goes red.
//
// Only the adapter below knows the program's internals; a new inner structure changes the
// adapter, never the scripts or the captured values.
//
// To capture anew, only when behaviour changes on purpose:
//   IO_CHARACTERISE_WRITE=1 build/release/characterisation_test
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The program's internals, for the adapter only.
#include "kernel/backend/headless_backend.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"

#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;

// What a run is observed through: plain data, no program types.
struct PixelView {
  const std::uint32_t* pixels = nullptr;  // row-major, 0x00RRGGBB
  int width = 0, height = 0;
};
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

class Observer {
 public:
  virtual ~Observer() = default;
  // After every call of the step hook; threw: the call ended in an exception (passed on).
  virtual void AfterStep(const PixelView& framebuffer, bool threw) = 0;
  virtual void Present(std::int64_t micros, const PixelView& canvas,
                       const std::vector<Box>& rects) = 0;
  virtual void DialogShown(int x, int y, int w, int h, const std::string& caption) = 0;
  virtual void DialogPresent(std::int64_t micros, const PixelView& canvas) = 0;
  virtual void DialogHidden() = 0;
  virtual void Caption(const std::string& text) = 0;
  virtual void Error(const std::string& title, const std::string& message) = 0;
  virtual void FileWritten(const std::string& path) = 0;
};

// ======================================================================================
// Adapter: the only contact with the program's internals.
//   kernel::HeadlessBackend   scripted input, virtual clock, the present calls overridden
//   kernel::Kernel, sim::Simulation   the program's state, made here
//   kernel::RunApplication    the program entry with our own step hook
//   sim::ResetSimulationState, sim::StartRun, sim::RunStep   the program's hooks
//   sim::OpenEventLog / CloseEventLog   --log of an interactive run
//   kernel::Kernel::surface.canvas   the framebuffer
// ======================================================================================
namespace adapter {

enum class Key { Left, Right, Up, Down, Esc, CtrlC };

PixelView ViewOf(const kernel::Canvas& c) { return {c.pixels.data(), c.width, c.height}; }

class RecordingBackend : public kernel::HeadlessBackend {
 public:
  RecordingBackend(int w, int h, Observer& o) : HeadlessBackend(w, h), o_(o) {}

  void PresentMain(const kernel::Canvas& canvas, kernel::Rect r) override {
    HeadlessBackend::PresentMain(canvas, r);
    o_.Present(NowMicros(), ViewOf(canvas), {{r.x, r.y, r.w, r.h}});
  }
  void PresentMainRects(const kernel::Canvas& canvas,
                        const std::vector<kernel::Rect>& rects) override {
    HeadlessBackend::PresentMainRects(canvas, rects);
    std::vector<Box> boxes;
    for (const kernel::Rect& r : rects) boxes.push_back({r.x, r.y, r.w, r.h});
    o_.Present(NowMicros(), ViewOf(canvas), boxes);
  }
  void ShowDialog(int x, int y, int w, int h, const std::string& caption) override {
    HeadlessBackend::ShowDialog(x, y, w, h, caption);
    o_.DialogShown(x, y, w, h, caption);
  }
  void PresentDialog(const kernel::Canvas& canvas) override {
    HeadlessBackend::PresentDialog(canvas);
    o_.DialogPresent(NowMicros(), ViewOf(canvas));
  }
  void HideDialog() override {
    HeadlessBackend::HideDialog();
    o_.DialogHidden();
  }
  void SetMainCaption(const std::string& text) override {
    HeadlessBackend::SetMainCaption(text);
    o_.Caption(text);
  }
  void ShowError(const std::string& title, const std::string& message) override {
    HeadlessBackend::ShowError(title, message);
    o_.Error(title, message);
  }
  void FileWritten(const std::string& path) override {
    HeadlessBackend::FileWritten(path);
    o_.FileWritten(path);
  }

 private:
  Observer& o_;
};

void ObservedStep(sim::Simulation& s, kernel::Kernel& k, Observer& observer) {
  try {
    sim::RunStep(s, k);
  } catch (...) {
    observer.AfterStep(ViewOf(k.surface.canvas), true);
    throw;
  }
  observer.AfterStep(ViewOf(k.surface.canvas), false);
}

// One program run on the headless backend: the executable's folder root/bin (parameter files),
// the working folder root/work (Io.inf, snapshots, films, the log). Script calls queue input;
// Run plays it.
class Session {
 public:
  Session(Observer& o, int screenWidth, int screenHeight)
      : backend_(screenWidth, screenHeight, o), observer_(o) {
    fs::create_directories(ExeDir());
    fs::create_directories(WorkDir());
    backend_.exePath = (ExeDir() / "Io").string();
  }

  fs::path Root() const { return root_.path(); }
  fs::path ExeDir() const { return root_ / "bin"; }
  fs::path WorkDir() const { return root_ / "work"; }

  // The next input comes this much virtual time after the one before it.
  void Wait(int ms) { backend_.PushPause(ms * 1000LL); }
  // Typed into the question on display (replacing the offered answer), then Enter.
  void Answer(const std::string& typed) {
    Wait(50);
    if (!typed.empty()) backend_.PushText(typed, kernel::WindowId::Dialog);
    backend_.PushKey(kernel::kVkReturn, 0, kernel::WindowId::Dialog);
  }
  void DialogEsc() { backend_.PushKey(kernel::kVkEscape, 0, kernel::WindowId::Dialog); }
  void Press(Key k) {
    switch (k) {
      case Key::Left: backend_.PushKey(kernel::kVkLeft); break;
      case Key::Right: backend_.PushKey(kernel::kVkRight); break;
      case Key::Up: backend_.PushKey(kernel::kVkUp); break;
      case Key::Down: backend_.PushKey(kernel::kVkDown); break;
      case Key::Esc: backend_.PushKey(kernel::kVkEscape); break;
      case Key::CtrlC: backend_.PushKey('C', kernel::kModCtrl); break;
    }
  }
  // A character key: key-down and its text, as a keyboard sends them.
  void Char(char c) {
    if (c >= 'a' && c <= 'z') backend_.PushKey(c - 'a' + 'A');
    backend_.PushText(std::string(1, c));
  }
  void Resize(int w, int h) { backend_.PushResize(w, h); }
  // The program is asked to close this long after the last input.
  void EndAfter(int ms) { backend_.quitDelayMicros = ms * 1000LL; }

  // The whole program with these command-line arguments; logFile: --log into the working folder.
  int Run(const std::vector<std::string>& args, const std::string& logFile) {
    iotest::WorkingDir cwd(WorkDir());
    sim::Simulation s;
    kernel::Kernel k;
    if (!logFile.empty()) {
      std::string error;
      if (!sim::OpenEventLog(s.log, (WorkDir() / logFile).string(), error)) {
        ADD_FAILURE() << "log: " << error;
        return -1;
      }
    }
    sim::ResetSimulationState(s, args);
    const int status = kernel::RunApplication(
        k, backend_, [&s, &k] { sim::StartRun(s, k); },
        [&s, &k, this] { ObservedStep(s, k, observer_); });
    if (!logFile.empty()) sim::CloseEventLog(s.log);
    return status;
  }

  bool ScriptPlayedOut() const {
    return backend_.Pending() == 0 && !backend_.stalled && !backend_.timedOut;
  }

 private:
  iotest::TempDir root_;
  RecordingBackend backend_;
  Observer& observer_;
};

const fs::path kExecutable = fs::path(IO_BINARY_DIR) / "Io";

}  // namespace adapter
// ======================================================================================

// ---- hashing ----

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a, 64 bit, over bytes.
std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t h = kFnvOffset;
  for (unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
  return h;
}

// Pixels as 32-bit values into eight interleaved FNV-1a lanes, folded at the end: a whole
// screen after every tick must stay cheap. The definition is part of the captured values.
class PixelHash {
 public:
  void Add(std::uint32_t v) {
    lanes_[n_ & 7] = (lanes_[n_ & 7] ^ v) * kFnvPrime;
    ++n_;
  }
  void Add(const std::uint32_t* p, std::size_t count) {
    while (count > 0 && (n_ & 7) != 0) {
      Add(*p++);
      --count;
    }
    std::uint64_t l[8];
    std::copy(std::begin(lanes_), std::end(lanes_), l);
    for (; count >= 8; count -= 8, p += 8, n_ += 8)
      for (int i = 0; i < 8; ++i) l[i] = (l[i] ^ p[i]) * kFnvPrime;
    std::copy(std::begin(l), std::end(l), lanes_);
    while (count-- > 0) Add(*p++);
  }
  std::uint64_t Value() const {
    std::uint64_t h = kFnvOffset;
    for (std::uint64_t l : lanes_)
      for (int b = 0; b < 8; ++b) h = (h ^ ((l >> (8 * b)) & 0xFF)) * kFnvPrime;
    return h;
  }

 private:
  std::uint64_t lanes_[8] = {kFnvOffset, kFnvOffset, kFnvOffset, kFnvOffset,
                             kFnvOffset, kFnvOffset, kFnvOffset, kFnvOffset};
  std::uint64_t n_ = 0;
};

std::string Hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::uint64_t HashView(const PixelView& v) {
  PixelHash h;
  h.Add(static_cast<std::uint32_t>(v.width));
  h.Add(static_cast<std::uint32_t>(v.height));
  h.Add(v.pixels, static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height));
  return h.Value();
}

// The pixels inside the rectangles, clipped to the canvas, in order.
std::uint64_t HashRects(const PixelView& v, const std::vector<Box>& rects) {
  PixelHash h;
  for (const Box& r : rects) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, v.width), y1 = std::min(r.y + r.h, v.height);
    for (int y = y0; y < y1; ++y)
      if (x1 > x0)
        h.Add(v.pixels + static_cast<std::size_t>(y) * v.width + x0,
              static_cast<std::size_t>(x1 - x0));
  }
  return h.Value();
}

// ---- the record of a run: one line per item ----

// Bytes outside printable ASCII as \xNN, so the file stays plain text.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Ticks whose framebuffer hash repeats are kept as one line "tick first-last fb=…".
class Record : public Observer {
 public:
  // Texts naming the run's temporary folder name it "<tmp>".
  void SetTempRoot(const std::string& root) { tempRoot_ = root; }

  void AfterStep(const PixelView& fb, bool threw) override {
    if (fb.width != width_ || fb.height != height_) {
      FlushTicks();
      width_ = fb.width;
      height_ = fb.height;
      Line("size " + std::to_string(width_) + "x" + std::to_string(height_));
    }
    const std::uint64_t h = HashView(fb);
    if (tickRun_ > 0 && h != tickHash_) FlushTicks();
    if (tickRun_ == 0) {
      tickFirst_ = ticks_;
      tickHash_ = h;
    }
    ++tickRun_;
    ++ticks_;
    if (threw) {
      FlushTicks();
      Line("tick-threw");
    }
  }
  void Present(std::int64_t micros, const PixelView& canvas,
               const std::vector<Box>& rects) override {
    FlushTicks();
    ++presents_;
    std::string s = "present t=" + std::to_string(micros) + " ";
    for (const Box& r : rects) {
      char box[64];
      std::snprintf(box, sizeof box, "[%d,%d,%d,%d]", r.x, r.y, r.w, r.h);
      s += box;
    }
    s += " h=";
    s += Hex(HashRects(canvas, rects));
    Line(s);
  }
  void DialogShown(int x, int y, int w, int h, const std::string& caption) override {
    FlushTicks();
    Line("dialog-show " + std::to_string(x) + "," + std::to_string(y) + " " +
         std::to_string(w) + "x" + std::to_string(h) + " " + Quoted(caption));
  }
  void DialogPresent(std::int64_t micros, const PixelView& canvas) override {
    FlushTicks();
    ++dialogPresents_;
    Line("dialog t=" + std::to_string(micros) + " " + std::to_string(canvas.width) + "x" +
         std::to_string(canvas.height) + " h=" + Hex(HashView(canvas)));
  }
  void DialogHidden() override {
    FlushTicks();
    Line("dialog-hide");
  }
  void Caption(const std::string& text) override {
    FlushTicks();
    Line("caption " + Quoted(Clean(text)));
  }
  void Error(const std::string& title, const std::string& message) override {
    FlushTicks();
    Line("error " + Quoted(Clean(title)) + " " + Quoted(Clean(message)));
  }
  void FileWritten(const std::string& path) override {
    FlushTicks();
    Line("file-written " + Quoted(Clean(path)));
  }

  void Line(const std::string& s) { lines_.push_back(s); }
  void End(int status, bool scriptPlayedOut) {
    FlushTicks();
    Line("end status=" + std::to_string(status) + " script=" +
         (scriptPlayedOut ? "played" : "NOT-PLAYED") + " ticks=" + std::to_string(ticks_) +
         " presents=" + std::to_string(presents_) +
         " dialog-presents=" + std::to_string(dialogPresents_));
  }
  // Every file under dir, by name: size and FNV-1a of the bytes.
  void Files(const fs::path& dir, const std::string& label) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string bytes = iotest::ReadFile(f);
      Line("file " + label + "/" + fs::relative(f, dir).generic_string() +
           " size=" + std::to_string(bytes.size()) + " h=" + Hex(Fnv1a(bytes)));
    }
  }
  // A text as it came out, with the temporary folder's name taken out.
  std::string Clean(std::string s) const {
    for (std::size_t at; !tempRoot_.empty() && (at = s.find(tempRoot_)) != std::string::npos;)
      s.replace(at, tempRoot_.size(), "<tmp>");
    return s;
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void FlushTicks() {
    if (tickRun_ == 0) return;
    std::string range = std::to_string(tickFirst_);
    if (tickRun_ > 1) range += "-" + std::to_string(tickFirst_ + tickRun_ - 1);
    Line("tick " + range + " fb=" + Hex(tickHash_));
    tickRun_ = 0;
  }

  std::string tempRoot_;
  std::vector<std::string> lines_;
  int width_ = -1, height_ = -1;
  long long ticks_ = 0, presents_ = 0, dialogPresents_ = 0;
  long long tickFirst_ = 0, tickRun_ = 0;
  std::uint64_t tickHash_ = 0;
};

// ---- the captured values ----

fs::path GoldenFile(const std::string& run) {
  return fs::path(IO_SOURCE_DIR) / "tests" / "characterisation" / (run + ".txt");
}

bool Writing() {
  const char* w = std::getenv("IO_CHARACTERISE_WRITE");
  return w != nullptr && std::string(w) == "1";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares with the captured file, or writes it; a difference names the run and its first
// differing line.
void ExpectCaptured(const std::string& run, const std::vector<std::string>& recorded) {
  std::vector<std::string> actual{"run " + run};
  actual.insert(actual.end(), recorded.begin(), recorded.end());
  const fs::path file = GoldenFile(run);
  if (Writing()) {
    std::string text;
    for (const std::string& l : actual) text += l + "\n";
    fs::create_directories(file.parent_path());
    iotest::WriteFile(file, text);
    std::printf("captured %zu lines into %s\n", actual.size(), file.c_str());
    return;
  }
  ASSERT_TRUE(fs::exists(file)) << "run " << run << ": no captured values in " << file
                                << " (IO_CHARACTERISE_WRITE=1 captures them)";
  const std::vector<std::string> expected = SplitLines(iotest::ReadFile(file));
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      ADD_FAILURE() << "run " << run << " differs first at line " << i + 1 << " of " << file
                    << "\n  expected: " << expected[i] << "\n  actual:   " << actual[i];
      return;
    }
  }
  if (expected.size() != actual.size()) {
    ADD_FAILURE() << "run " << run << ": " << actual.size() << " lines recorded, "
                  << expected.size() << " captured; first extra line " << n + 1 << ": "
                  << (actual.size() > n ? actual[n] : expected[n]);
  }
}

// ---- the scripts ----

using adapter::Key;
using adapter::Session;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// Factor 2.5, co-rotating, both rows, 20 steps per day.
const char kCoRotatingParams[] =
    "Charakterisierung\nmitrotierend, beide Zeilen\n2.5\nn\nj\nj\nj\n20\n";

// A whole run: the script, the program, then every file it left behind.
template <typename Script>
void Characterise(const std::string& name, const std::vector<std::string>& args,
                  const std::string& logFile, Script script) {
  Record rec;
  Session session(rec, kScreenWidth, kScreenHeight);
  rec.SetTempRoot(session.Root().string());
  script(session);
  const int status = session.Run(args, logFile);
  rec.End(status, session.ScriptPlayedOut());
  rec.Files(session.WorkDir(), "work");
  ExpectCaptured(name, rec.lines());
}

TEST(Characterisation, InertialViewFromTheDialogWithSpeedStepAndDirectionKeys) {
  Characterise("inertial", {}, "", [](Session& s) {
    iotest::WriteFile(s.WorkDir() / "Io.inf", "Charakterisierung\nL\xC3\xA4uft im Fenster\n");
    s.Answer("1000");
    s.Answer("n");
    s.Answer("j");
    s.Wait(300);
    s.Press(Key::Left);
    s.Wait(300);
    s.Press(Key::Right);
    s.Wait(100);
    s.Press(Key::Right);
    s.Wait(200);
    s.Press(Key::Up);
    s.Wait(200);
    s.Press(Key::Down);
    s.Wait(100);
    s.Press(Key::Down);
    s.Wait(200);
    s.Char('-');
    s.Wait(300);
    s.Char('+');
    s.Wait(200);
    s.Char('s');
    s.EndAfter(200);
  });
}

TEST(Characterisation, CoRotatingViewFromAFileWithSingleStepsPauseMeasurementFilmAndRestart) {
  Characterise("corotating", {"charakter.par"}, "ereignisse.csv", [](Session& s) {
    iotest::WriteFile(s.ExeDir() / "charakter.par", kCoRotatingParams);
    // Fast frames first, so the measurement has eclipses to fit.
    s.Wait(100);
    s.Press(Key::Right);
    s.Press(Key::Right);
    s.Press(Key::Right);
    s.Wait(700);
    s.Press(Key::Left);
    s.Press(Key::Left);
    s.Press(Key::Left);
    s.Wait(200);
    s.Char('e');
    for (int i = 0; i < 3; ++i) {
      s.Wait(40);
      s.Char('x');
    }
    s.Wait(40);
    s.Char('e');
    s.Wait(200);
    s.Char('p');
    s.Wait(40);
    s.Char(' ');
    s.Wait(200);
    s.Char('m');
    s.Wait(60);
    s.Char('q');
    s.Wait(200);
    s.Char('s');
    s.Wait(100);
    s.Char('a');
    s.Wait(400);
    s.Char('a');
    s.Wait(100);
    s.Char('s');
    s.Wait(100);
    // A new run: telescope rows only, both of them.
    s.Press(Key::Esc);
    s.Answer("3");
    s.Answer("j");
    s.Answer("j");
    s.Answer("j");
    s.Wait(300);
    s.Char('s');
    s.EndAfter(200);
  });
}

TEST(Characterisation, TelescopeRowsOneAtATimeWithFilmsEndedByEscAndCtrlC) {
  Characterise("telescope", {}, "", [](Session& s) {
    s.Answer("10");
    s.Answer("j");
    s.Answer("n");
    s.Answer("j");  // the perceived row only
    s.Wait(300);
    s.Char('a');
    s.Wait(300);
    s.Press(Key::Esc);  // also ends the film
    s.Answer("1000");
    s.Answer("j");
    s.Answer("j");
    s.Answer("n");  // the true row only
    s.Wait(200);
    s.Char('a');
    s.Wait(300);
    s.Press(Key::CtrlC);  // ends the program and the film
    s.EndAfter(100);
  });
}

TEST(Characterisation, WindowResizedDuringARunAndEscInTheDialogEndsTheProgram) {
  Characterise("resize", {}, "", [](Session& s) {
    s.Answer("");
    s.Answer("");
    s.Answer("");
    s.Wait(300);
    s.Resize(1024, 768);
    s.Wait(300);
    s.Char('s');
    s.Wait(100);
    s.Char('m');
    s.Wait(50);
    s.Char('q');
    s.Wait(100);
    s.Resize(1280, 1024);
    s.Wait(300);
    s.Char('s');
    s.Wait(100);
    s.Press(Key::Esc);
    s.Wait(50);
    s.DialogEsc();
    s.EndAfter(100);
  });
}

TEST(Characterisation, BatchRunOfTheExecutableWithLogPlotAndFilm) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "charakter.par", kCoRotatingParams);
  const iotest::ExeResult r = iotest::RunExecutable(
      adapter::kExecutable,
      {"--batch", "--days", "8", "--size", "320x256", "--log", "ereignisse.csv", "--plot",
       "messung.gif", "--record", "film.gif", "charakter.par"},
      dir.path());
  Record rec;
  rec.SetTempRoot(dir.path().string());
  rec.Line("status " + std::to_string(r.status));
  rec.Line("stdout " + Quoted(rec.Clean(r.out)));
  rec.Line("stderr " + Quoted(rec.Clean(r.err)));
  fs::remove(dir / "charakter.par");
  rec.Files(dir.path(), "cwd");
  ExpectCaptured("batch", rec.lines());
}

}  // namespace
