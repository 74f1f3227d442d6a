// Characterisation: whole program runs recorded tick by tick and compared with values captured
// once, in tests/characterisation/<run>.txt. They pin what the program shows and writes, so
// that a change of its inner structure that changes any of it goes red.
//
// Only the adapter below knows the program's internals; a new inner structure changes the
// adapter, never the scripts or the captured values.
//
// Beside the values, the pictures they hash are kept as GIF animations, so that a run that
// differs writes its differing picture and the captured one as GIFs beside the test log
// (build/release/Testing/Temporary/), to be looked at, not only a hash.
//
// To capture anew, only when behaviour changes on purpose:
//   IO_CHARACTERISE_WRITE=1 build/release/characterisation_test
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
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
  // `screen`: the window as it shows after this present.
  virtual void Present(std::int64_t micros, const PixelView& canvas,
                       const std::vector<Box>& rects, const PixelView& screen) = 0;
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
//   kernel::Kernel::surface.canvas   the framebuffer; HeadlessBackend::screen   the window
// ======================================================================================
namespace adapter {

enum class Key { Left, Right, Up, Down, Esc, CtrlC };

PixelView ViewOf(const kernel::Canvas& c) { return {c.pixels.data(), c.width, c.height}; }

class RecordingBackend : public kernel::HeadlessBackend {
 public:
  RecordingBackend(int w, int h, Observer& o) : HeadlessBackend(w, h), o_(o) {}

  void PresentMain(const kernel::Canvas& canvas, kernel::Rect r) override {
    HeadlessBackend::PresentMain(canvas, r);
    o_.Present(NowMicros(), ViewOf(canvas), {{r.x, r.y, r.w, r.h}}, ViewOf(screen));
  }
  void PresentMainRects(const kernel::Canvas& canvas,
                        const std::vector<kernel::Rect>& rects) override {
    HeadlessBackend::PresentMainRects(canvas, rects);
    std::vector<Box> boxes;
    for (const kernel::Rect& r : rects) boxes.push_back({r.x, r.y, r.w, r.h});
    o_.Present(NowMicros(), ViewOf(canvas), boxes, ViewOf(screen));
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
  void ErrorReported(const std::string& title, const std::string& message, bool boxShown) override {
    HeadlessBackend::ErrorReported(title, message, boxShown);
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

// ---- the pictures, as GIFs ----

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // row-major, 0x00RRGGBB
};

Picture Copy(const PixelView& v) {
  Picture p{v.width, v.height, {}};
  p.pixels.assign(v.pixels, v.pixels + static_cast<std::size_t>(v.width) * v.height);
  return p;
}

PixelView ViewOf(const Picture& p) { return {p.pixels.data(), p.width, p.height}; }

// The pictures of a run are kept as two animations, the main window's and the dialog's: the
// k-th frame of each is the picture of the k-th line that hashes one of its pictures. The main
// window's are the framebuffer after a tick and the window after a present, which differ
// little, in the order of their lines.
enum class Kind { Main, Dialog };
constexpr Kind kKinds[] = {Kind::Main, Kind::Dialog};

const char* KindName(Kind k) { return k == Kind::Main ? "main" : "dialog"; }

std::optional<Kind> KindOf(const std::string& line) {
  if (line.rfind("tick ", 0) == 0 || line.rfind("present ", 0) == 0) return Kind::Main;
  if (line.rfind("dialog t=", 0) == 0) return Kind::Dialog;
  return std::nullopt;
}

// A frame of an animation: a rectangle of pixels, kUnchanged where the picture before shows
// through. A picture is one frame or more; its first carries the picture's size, in a
// comment before it.
constexpr std::uint32_t kUnchanged = 0xFF000000u;
struct GifFrame {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool startsPicture = true;
  int pictureWidth = 0, pictureHeight = 0;
};

// Writes the frames with giflib as a GIF89a of one colour table (an unchanged pixel takes its
// last entry); false with `error` when they show more colours than a table holds.
bool WriteGifFrames(const fs::path& path, const std::vector<GifFrame>& frames, std::string& error) {
  std::map<std::uint32_t, int> index;
  int width = 1, height = 1;
  for (const GifFrame& f : frames) {
    width = std::max({width, f.x + f.width, f.pictureWidth});
    height = std::max({height, f.y + f.height, f.pictureHeight});
    for (std::uint32_t c : f.pixels)
      if (c != kUnchanged) index.emplace(c, 0);
  }
  if (index.size() > 255) {
    error = path.string() + ": " + std::to_string(index.size()) + " colours";
    return false;
  }
  GifColorType colours[256] = {};
  int next = 0;
  for (auto& [c, i] : index) {
    i = next++;
    colours[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                  static_cast<GifByteType>(c)};
  }
  const int unchanged = 255;
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  if (g == nullptr) {
    error = path.string() + ": " + GifErrorString(err);
    return false;
  }
  EGifSetGifVersion(g, true);
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = EGifPutScreenDesc(g, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  std::vector<GifPixelType> row;
  for (const GifFrame& f : frames) {
    if (!ok) break;
    const std::string size = std::to_string(f.pictureWidth) + "x" + std::to_string(f.pictureHeight);
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 0, unchanged};
    GifByteType control[4];
    EGifGCBToExtension(&gcb, control);
    ok = (!f.startsPicture || EGifPutComment(g, size.c_str()) == GIF_OK) &&
         EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
         EGifPutImageDesc(g, f.x, f.y, f.width, f.height, false, nullptr) == GIF_OK;
    row.resize(static_cast<std::size_t>(f.width));
    for (int y = 0; ok && y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const std::uint32_t c = f.pixels[static_cast<std::size_t>(y) * f.width + x];
        row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(c == kUnchanged ? unchanged : index[c]);
      }
      ok = EGifPutLine(g, row.data(), f.width) == GIF_OK;
    }
  }
  if (!ok) error = path.string() + ": " + GifErrorString(g->Error);
  if (EGifCloseFile(g, &err) != GIF_OK && ok) {
    error = path.string() + ": " + GifErrorString(err);
    ok = false;
  }
  return ok;
}

bool WritePicture(const fs::path& path, const Picture& p, std::string& error) {
  return WriteGifFrames(path, {{0, 0, p.width, p.height, p.pixels, true, p.width, p.height}}, error);
}

// The frames of an animation, each the change from the picture before.
class Animation {
 public:
  void Add(const PixelView& v) {
    const bool resized = v.width != last_.width || v.height != last_.height;
    const auto changed = [&](int x, int y) {
      const std::size_t i = static_cast<std::size_t>(y) * v.width + x;
      return resized || v.pixels[i] != last_.pixels[i];
    };
    // The changes as rectangles: bands of rows with changes, split where many unchanged
    // columns lie between; a picture far apart in few places costs little.
    std::vector<Box> boxes;
    for (int y = 0; y < v.height;) {
      int top = y;
      while (top < v.height && !RowChanged(v, top, changed)) ++top;
      if (top == v.height) break;
      int bottom = top + 1, quiet = 0;
      for (; bottom < v.height && quiet < kGap; ++bottom) quiet = RowChanged(v, bottom, changed) ? 0 : quiet + 1;
      bottom -= quiet;
      for (int x = 0; x < v.width;) {
        int left = x;
        while (left < v.width && !ColumnChanged(left, top, bottom, changed)) ++left;
        if (left == v.width) break;
        int right = left + 1;
        quiet = 0;
        for (; right < v.width && quiet < kGap; ++right) quiet = ColumnChanged(right, top, bottom, changed) ? 0 : quiet + 1;
        right -= quiet;
        boxes.push_back({left, top, right - left, bottom - top});
        x = right;
      }
      y = bottom;
    }
    if (boxes.empty()) boxes.push_back({0, 0, 1, 1});  // an unchanged picture still has a frame
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const Box& r = boxes[b];
      GifFrame f{r.x, r.y, r.w, r.h, {}, b == 0, v.width, v.height};
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
          f.pixels.push_back(x < v.width && y < v.height && changed(x, y)
                                 ? v.pixels[static_cast<std::size_t>(y) * v.width + x]
                                 : kUnchanged);
      frames_.push_back(std::move(f));
    }
    last_ = Copy(v);
  }
  const std::vector<GifFrame>& frames() const { return frames_; }

 private:
  static constexpr int kGap = 32;  // unchanged rows or columns that split a rectangle
  template <typename Changed>
  static bool RowChanged(const PixelView& v, int y, Changed& changed) {
    for (int x = 0; x < v.width; ++x)
      if (changed(x, y)) return true;
    return false;
  }
  template <typename Changed>
  static bool ColumnChanged(int x, int top, int bottom, Changed& changed) {
    for (int y = top; y < bottom; ++y)
      if (changed(x, y)) return true;
    return false;
  }

  Picture last_;
  std::vector<GifFrame> frames_;
};

// The pictures of an animation written by WriteGifFrames, in turn: its frames drawn one over
// the other, each cut to its picture's size. `see` returns false to stop.
template <typename See>
bool ReadAnimation(const fs::path& path, std::string& error, See see) {
  int err = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &err);
  if (g == nullptr) {
    error = path.string() + ": " + GifErrorString(err);
    return false;
  }
  if (DGifSlurp(g) != GIF_OK || g->SColorMap == nullptr) {
    error = path.string() + ": " + GifErrorString(g->Error);
    DGifCloseFile(g, &err);
    return false;
  }
  const int width = g->SWidth, height = g->SHeight;
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(width) * height, 0);
  Picture p;
  std::size_t pictures = 0;
  // Hands on the picture the frames so far make; false: stop.
  const auto done = [&] {
    p.width = std::clamp(p.width, 0, width);
    p.height = std::clamp(p.height, 0, height);
    p.pixels.clear();
    for (int y = 0; y < p.height; ++y)
      p.pixels.insert(p.pixels.end(), canvas.begin() + static_cast<std::ptrdiff_t>(y) * width,
                      canvas.begin() + static_cast<std::ptrdiff_t>(y) * width + p.width);
    return see(pictures++, static_cast<const Picture&>(p));
  };
  bool going = true;
  for (int i = 0; going && i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    for (int e = 0; e < im.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = im.ExtensionBlocks[e];
      if (b.Function != COMMENT_EXT_FUNC_CODE) continue;
      if (i > 0 && !done()) going = false;
      std::sscanf(std::string(reinterpret_cast<const char*>(b.Bytes), b.ByteCount).c_str(), "%dx%d",
                  &p.width, &p.height);
    }
    GraphicsControlBlock gcb;
    const int transparent = DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK ? gcb.TransparentColor : -1;
    const GifImageDesc& d = im.ImageDesc;
    for (int y = 0; going && y < d.Height && d.Top + y < height; ++y) {
      for (int x = 0; x < d.Width && d.Left + x < width; ++x) {
        const int c = im.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        if (c == transparent || c >= g->SColorMap->ColorCount) continue;
        const GifColorType rgb = g->SColorMap->Colors[c];
        canvas[static_cast<std::size_t>(d.Top + y) * width + d.Left + x] =
            static_cast<std::uint32_t>(rgb.Red) << 16 | static_cast<std::uint32_t>(rgb.Green) << 8 | rgb.Blue;
      }
    }
  }
  if (going && g->ImageCount > 0) done();
  DGifCloseFile(g, &err);
  return true;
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

fs::path GoldenFile(const std::string& run);
fs::path PicturesFile(const std::string& run, Kind kind);
bool Writing();
std::vector<std::string> SplitLines(const std::string& text);

// Where a run that differs puts its pictures: beside ctest's log.
fs::path DifferenceFile(const std::string& run, std::size_t line, const char* which) {
  return fs::path(IO_BINARY_DIR) / "Testing" / "Temporary" /
         ("characterisation-" + run + "-line" + std::to_string(line) + "-" + which + ".gif");
}

// Ticks whose framebuffer hash repeats are kept as one line "tick first-last fb=…".
class Record : public Observer {
 public:
  // While capturing, the pictures of the run's lines are kept for its GIFs; otherwise the
  // lines are compared with the captured ones as they come, and the picture of the first
  // that differs is written out.
  explicit Record(std::string run) : run_(std::move(run)) {
    if (!Writing() && fs::exists(GoldenFile(run_))) {
      expected_ = SplitLines(iotest::ReadFile(GoldenFile(run_)));
      if (!expected_.empty()) expected_.erase(expected_.begin());  // "run NAME"
    }
  }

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
      tickPicture_ = Copy(fb);  // its line comes when the hash changes
    }
    ++tickRun_;
    ++ticks_;
    if (threw) {
      FlushTicks();
      Line("tick-threw");
    }
  }
  void Present(std::int64_t micros, const PixelView& canvas, const std::vector<Box>& rects,
               const PixelView& screen) override {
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
    Line(s, &screen);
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
         std::to_string(canvas.height) + " h=" + Hex(HashView(canvas)),
         &canvas);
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

  // `picture`: what the line hashes.
  void Line(const std::string& s, const PixelView* picture = nullptr) {
    const std::size_t at = lines_.size();
    lines_.push_back(s);
    const std::optional<Kind> kind = KindOf(s);
    if (Writing() && picture && kind) animations_[static_cast<int>(*kind)].Add(*picture);
    if (Writing() || differs_ || (at < expected_.size() && expected_[at] == s)) return;
    differs_ = true;
    differsAt_ = at;
    if (!picture || !kind) return;
    const fs::path file = DifferenceFile(run_, at + 2, "actual");
    std::string error;
    fs::create_directories(file.parent_path());
    pictures_ += WritePicture(file, Copy(*picture), error) ? "\n  " + file.string() + " (this run)"
                                                           : "\n  not written: " + error;
  }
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

  // Writes the run's animations beside its values; a kind without pictures has none.
  void WritePictures() {
    for (Kind k : kKinds) {
      const fs::path file = PicturesFile(run_, k);
      const std::vector<GifFrame>& frames = animations_[static_cast<int>(k)].frames();
      std::string error;
      if (frames.empty()) fs::remove(file);
      else if (!WriteGifFrames(file, frames, error)) ADD_FAILURE() << error;
    }
  }

  // Where the run first differed from the captured values, and the pictures written for it:
  // this run's, and the captured one from the run's animation.
  std::string DifferingPictures() {
    if (!differs_ || differsAt_ >= expected_.size()) return pictures_;
    const std::optional<Kind> kind = KindOf(expected_[differsAt_]);
    if (!kind) return pictures_;
    std::size_t k = 0;
    for (std::size_t i = 0; i < differsAt_; ++i) k += KindOf(expected_[i]) == kind;
    std::string error;
    const fs::path file = DifferenceFile(run_, differsAt_ + 2, "captured");
    fs::create_directories(file.parent_path());
    bool found = false;
    ReadAnimation(PicturesFile(run_, *kind), error, [&](std::size_t i, const Picture& p) {
      if (i < k) return true;
      found = WritePicture(file, p, error);
      return false;
    });
    return pictures_ + (found ? "\n  " + file.string() + " (captured)"
                              : "\n  captured picture not written: " + error);
  }

 private:
  void FlushTicks() {
    if (tickRun_ == 0) return;
    std::string range = std::to_string(tickFirst_);
    if (tickRun_ > 1) range += "-" + std::to_string(tickFirst_ + tickRun_ - 1);
    const PixelView picture = ViewOf(tickPicture_);
    Line("tick " + range + " fb=" + Hex(tickHash_), &picture);
    tickRun_ = 0;
  }

  std::string run_;
  std::vector<std::string> expected_;  // the captured lines after "run NAME"
  bool differs_ = false;
  std::size_t differsAt_ = 0;
  std::string pictures_;  // the files written for the first difference
  Animation animations_[2];
  Picture tickPicture_;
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

fs::path PicturesFile(const std::string& run, Kind kind) {
  return fs::path(IO_SOURCE_DIR) / "tests" / "characterisation" / (run + "." + KindName(kind) + ".gif");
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
void ExpectCaptured(const std::string& run, Record& rec) {
  const std::vector<std::string>& recorded = rec.lines();
  std::vector<std::string> actual{"run " + run};
  actual.insert(actual.end(), recorded.begin(), recorded.end());
  const fs::path file = GoldenFile(run);
  if (Writing()) {
    std::string text;
    for (const std::string& l : actual) text += l + "\n";
    fs::create_directories(file.parent_path());
    iotest::WriteFile(file, text);
    rec.WritePictures();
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
                    << "\n  expected: " << expected[i] << "\n  actual:   " << actual[i]
                    << rec.DifferingPictures();
      return;
    }
  }
  if (expected.size() != actual.size()) {
    ADD_FAILURE() << "run " << run << ": " << actual.size() << " lines recorded, "
                  << expected.size() << " captured; first extra line " << n + 1 << ": "
                  << (actual.size() > n ? actual[n] : expected[n]) << rec.DifferingPictures();
  }
}

// The captured pictures hash to the captured values: every line that hashes a picture of the
// run's animations, in turn.
void ExpectPicturesAgree(const std::string& run) {
  const std::vector<std::string> lines = SplitLines(iotest::ReadFile(GoldenFile(run)));
  for (Kind kind : kKinds) {
    std::vector<std::string> hashed;
    for (const std::string& l : lines)
      if (KindOf(l) == kind) hashed.push_back(l);
    if (hashed.empty()) {
      EXPECT_FALSE(fs::exists(PicturesFile(run, kind))) << PicturesFile(run, kind);
      continue;
    }
    std::size_t seen = 0;
    std::string error;
    const bool read = ReadAnimation(PicturesFile(run, kind), error, [&](std::size_t k, const Picture& p) {
      ++seen;
      if (k >= hashed.size()) return false;
      const std::string& l = hashed[k];
      std::uint64_t h = 0;
      if (l.rfind("present ", 0) == 0) {
        std::vector<Box> rects;
        Box r;
        for (std::size_t at = l.find('['); at != std::string::npos; at = l.find('[', at + 1))
          if (std::sscanf(l.c_str() + at, "[%d,%d,%d,%d]", &r.x, &r.y, &r.w, &r.h) == 4) rects.push_back(r);
        h = HashRects(ViewOf(p), rects);
      } else {
        h = HashView(ViewOf(p));
      }
      const std::string want = l.substr(l.rfind('=') + 1);
      EXPECT_EQ(Hex(h), want) << PicturesFile(run, kind) << " picture " << k << " for: " << l;
      return Hex(h) == want;
    });
    EXPECT_TRUE(read) << error;
    EXPECT_EQ(seen, hashed.size()) << PicturesFile(run, kind);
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
  Record rec(name);
  Session session(rec, kScreenWidth, kScreenHeight);
  rec.SetTempRoot(session.Root().string());
  script(session);
  const int status = session.Run(args, logFile);
  rec.End(status, session.ScriptPlayedOut());
  rec.Files(session.WorkDir(), "work");
  ExpectCaptured(name, rec);
  if (!Writing()) ExpectPicturesAgree(name);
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
  Record rec("batch");
  rec.SetTempRoot(dir.path().string());
  rec.Line("status " + std::to_string(r.status));
  rec.Line("stdout " + Quoted(rec.Clean(r.out)));
  rec.Line("stderr " + Quoted(rec.Clean(r.err)));
  fs::remove(dir / "charakter.par");
  rec.Files(dir.path(), "cwd");
  ExpectCaptured("batch", rec);
}

}  // namespace
