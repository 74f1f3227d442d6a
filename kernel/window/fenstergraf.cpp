// The main window Grundfenster: start-up, the tick loop and its hooks, keys and mouse.
#include "kernel/window/fenstergraf.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/snapshot.h"
#include "kernel/drawing/text.h"
#include "kernel/window/message_box.h"
#include "base/translate.h"

namespace kernel {

namespace {
// Behind the free functions that keep the kernel's names: the kernel they act on.
Kernel* running = nullptr;
}  // namespace

Kernel::~Kernel() {
  if (running == this) running = nullptr;
}

Kernel& Running() {
  if (running == nullptr) throw std::logic_error("no kernel is running");
  return *running;
}

Surface& Screen() { return Running().surface; }

namespace {

constexpr std::int64_t kTickMicros = 1000;

void DoNothing() {}
constexpr std::size_t kKeyBufferMax = 255;
constexpr Color kWindowColor = MakeColor(255, 255, 255);
// WaitMilliseconds sleeps until this much of the wait is left, then spins: a sleep ends
// a few tens of microseconds late, and a short spin costs little. Sleeping most of even a
// one-millisecond wait keeps the process a light sleeper that a busy machine wakes first.
constexpr std::int64_t kSpinMicros = 250;

// Position of the extension's dot in path, or npos. Only a dot inside the file name
// counts, and not a leading one (".profile" has no extension).
std::size_t ExtensionDot(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
  return dot;
}

std::string ReplaceExtension(const std::string& path, const char* ext) {
  const std::size_t dot = ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + ext;
}

std::string DeriveProgramName(const std::string& path) {
  const std::size_t dot = ExtensionDot(path);
  std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::size_t slash = stem.rfind('/');
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

void AppendKey(Kernel& k, std::uint8_t code) {
  if (k.KeyBuffer.size() < kKeyBufferMax) k.KeyBuffer.push_back(static_cast<char>(code));
}

void EndTextScreen(Kernel& k) {
  if (!k.TextScreenShown) return;
  ClearScreen(k);
  k.TextScreenShown = false;
}

int ButtonState(std::uint8_t buttons) {
  const bool left = buttons & kButtonLeft, right = buttons & kButtonRight;
  if (left && right) return 3;
  if (left) return 1;
  if (right) return 2;
  return 0;
}

// The canvas changed, or a notice came, changed or ran out.
bool PresentWanted(Kernel& k) {
  if (k.surface.canvas.HasDirty()) return true;
  return k.backend && NoticesDue(k.notices, k.backend->NowMicros());
}

// One tick, with the platform's catch at its boundary: the error is reported and the
// timer goes on. ProgramTerminated is the orderly end and passes through.
void RunTick(Kernel& k) {
  ++k.ticks;
  k.tickWaited = false;
  try {
    OnTimer(k);
  } catch (const ProgramTerminated&) {
    throw;
  } catch (const std::exception& ex) {
    ReportError(k, ex.what());
  } catch (...) {
    ReportError(k, Tr("Unbekannter Fehler"));
  }
}

void Dispatch(Kernel& k, const Event& e, const std::function<void(const Event&)>* dialogHandler) {
  if (e.type == Event::Type::Quit) {
    k.quit = true;
    return;
  }
  if (dialogHandler) {
    // The modal dialog has the keyboard whichever window the key came from.
    if (e.IsKeyboard() || e.window == WindowId::Dialog) {
      Event routed = e;
      if (e.IsKeyboard()) routed.window = WindowId::Dialog;
      (*dialogHandler)(routed);
      return;
    }
    // The modal dialog disables the main window: its mouse input goes nowhere.
    if (e.IsMouse()) return;
  } else if (e.window == WindowId::Dialog) {
    return;  // stale event of a dialog that has closed
  }
  DispatchMainEvent(k, e);
}

}  // namespace

// ---- start-up ----

void InitModules(Kernel& k, const std::string& exePath) {
  // Core module first: every kernel module's state to its defaults.
  AbortRecording(k.recorder);
  // The canvases keep their storage at 0 x 0: a window or dialog no larger than before then
  // takes no fresh memory, which is mapped and cleared page by page.
  std::vector<Color> window = std::move(k.surface.canvas.pixels);
  std::vector<Color> dialog = std::move(k.dialog.canvas.pixels);
  static_cast<KernelState&>(k) = KernelState{};
  k.surface.canvas.pixels = std::move(window);
  k.dialog.canvas.pixels = std::move(dialog);
  running = &k;
  k.exePath = exePath;
  k.ProgramName = DeriveProgramName(exePath);
  // Window module.
  k.StartProc = DoNothing;
  k.StepProc = DoNothing;
  k.KeyBuffer.clear();
  k.IntroTextFile = ReplaceExtension(exePath, "txt");
  k.IntroBitmapFile = ReplaceExtension(exePath, "bmp");
  k.Started = false;
  k.TextScreenShown = false;
}

void CreateMainWindow(Kernel& k, Backend& backend) {
  k.backend = &backend;
  backend.OpenMainWindow();
  // More than one present per display refresh is never seen; an unknown rate counts as 60.
  const int hz = backend.RefreshRate();
  k.presentIntervalMicros = 1'000'000 / (hz > 0 ? std::min(hz, 1000) : 60);
  OnCreate(k);
  k.windowCreated = true;
}

void OnCreate(Kernel& k) {
  Surface& s = k.surface;
  k.backend->ScreenSize(s.ScreenWidth, s.ScreenHeight);
  int w = 0, h = 0;
  k.backend->MainClientSize(w, h);
  s.canvas.Resize(w, h, kWindowColor);
  MeasureLineMetrics(s);
  k.backend->SetMainCaption(k.ProgramName);
  k.caption = k.ProgramName;
  SetTextCursor(s, s.CharWidth, s.LineHeight);
  ResetBaseColors(s);
}

void OnTimer(Kernel& k) {
  // Compared in place: while a film records, the caption has a text every tick.
  const std::string& name = k.ProgramName;
  const std::string& text = k.CaptionText;
  const bool same =
      text.empty() ? k.caption == name
                   : k.caption.size() == name.size() + 2 + text.size() &&
                         k.caption.compare(0, name.size(), name) == 0 &&
                         k.caption.compare(name.size(), 2, ": ") == 0 &&
                         k.caption.compare(name.size() + 2, text.size(), text) == 0;
  if (!same) {
    k.caption = text.empty() ? name : name + ": " + text;
    if (k.backend) k.backend->SetMainCaption(k.caption);
  }
  if (k.StepProc) k.StepProc();
}

void OnPaint(Kernel&) {}

void OnDestroy(Kernel& k) {
  // A recording still running is finished, however the program ends.
  try {
    StopRecording(k);
  } catch (const std::exception& ex) {
    ReportError(k, ex.what());
  }
}

void StartGraphics(Kernel& k, bool showIntroText, bool showIntroPicture,
                   const std::string& fontName, int fontSize, int fontStyle) {
  SetTextFont(k.surface, fontName, fontSize, fontStyle);
  ClearScreen(k);
  if (showIntroText) ShowTextFile(k, k.IntroTextFile, 10);
  if (showIntroPicture) ShowBitmapFile(k, k.IntroBitmapFile, 0, 0);
}

int RunApplication(Kernel& k, Backend& backend, Proc startProc, Proc stepProc) {
  try {
    InitModules(k, backend.ExecutablePath());
    CreateMainWindow(k, backend);
    CreateEingabeDialog(k.dialog, k);
    StartGraphics(k, false, false, "Courier", 10, 0);
    k.StartProc = startProc ? std::move(startProc) : DoNothing;
    k.StepProc = stepProc ? std::move(stepProc) : DoNothing;
  } catch (const ProgramTerminated&) {
    return 0;
  }
  const int status = RunMessageLoop(k);
  OnDestroy(k);
  return status;
}

// ---- the loop ----

int RunMessageLoop(Kernel& k) {
  if (!k.backend) return 0;
  k.surface.canvas.MarkAllDirty();  // the window shows the whole canvas once
  try {
    while (!k.quit) PumpOnce(k, nullptr);
  } catch (const ProgramTerminated&) {
    k.quit = true;
  }
  return 0;
}

void RunModalLoop(Kernel& k, const std::function<bool()>& done,
                  const std::function<void(const Event&)>& dialogHandler) {
  struct Restore {
    Kernel& k;
    bool was;
    const std::function<bool()>* done;
    ~Restore() {
      k.dialogOpen = was;
      k.modalDone = done;
    }
  } restore{k, k.dialogOpen, k.modalDone};
  k.dialogOpen = true;
  k.modalDone = &done;
  while (!done()) PumpOnce(k, &dialogHandler);
}

void Kernel::RunModal(const std::function<bool()>& done,
                      const std::function<void(const Event&)>& handler) {
  RunModalLoop(*this, done, handler);
}

void Kernel::RejectedNumber() { WriteText(surface, std::string(1, '\x07')); }

void PumpOnce(Kernel& k, const std::function<void(const Event&)>* dialogHandler) {
  if (!k.backend) throw std::logic_error("no main window to run the loop on");
  Backend& b = *k.backend;
  // A modal loop stops taking events once its dialog is done: the rest are the main
  // window's.
  const auto modalDone = [&] { return dialogHandler && k.modalDone && (*k.modalDone)(); };
  Event e;
  while (!k.quit && !modalDone() && b.PollEvent(e)) Dispatch(k, e, dialogHandler);
  if (k.presentNow) {
    k.presentNow = false;
    PresentChanges(k);
  }
  // A close request while a dialog waits ends the program, as its cancel button does.
  if (k.quit) {
    if (dialogHandler) throw ProgramTerminated{};
    return;
  }
  if (modalDone()) return;
  if (b.NowMicros() - k.lastTickMicros >= kTickMicros) {
    // A key about to be taken acts on the picture (a snapshot, a single step): the user
    // must have seen that picture, so it is shown before the tick.
    if (!dialogHandler && KeyWaiting(k)) PresentChanges(k);
    k.lastTickMicros = b.NowMicros();
    RunTick(k);
    if (k.quit) {
      if (dialogHandler) throw ProgramTerminated{};
      return;
    }
  }
  // A tick that waited presented as its wait began. When the next tick follows at once,
  // its wait shows this step: presenting here would only put off that step.
  const bool nextTickNow = b.NowMicros() - k.lastTickMicros >= kTickMicros;
  if (!(k.tickWaited && nextTickNow)) PresentWhenDue(k);
  const std::int64_t now = b.NowMicros();
  std::int64_t wait = k.lastTickMicros + kTickMicros - now;
  if (PresentWanted(k)) wait = std::min(wait, k.nextPresentMicros - now);
  if (wait > 0) b.WaitEvent(wait);
}

void TerminateProgram() { throw ProgramTerminated{}; }

bool MainWindowActive(const Kernel& k) { return !k.dialogOpen; }

std::string ErrorLine(const Kernel& k, const std::string& messageCp1252) {
  // Messages from the library may already be UTF-8; ours are Windows-1252.
  const std::string text =
      IsValidUtf8(messageCp1252) ? messageCp1252 : Cp1252ToUtf8(messageCp1252);
  return k.ProgramName + ": " + text;
}

void ReportError(Kernel& k, const std::string& messageCp1252) {
  const std::string line = ErrorLine(k, messageCp1252);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (!k.backend) return;
  const std::string box =
      IsValidUtf8(messageCp1252) ? Utf8ToCp1252(messageCp1252) : messageCp1252;
  ShowMessageBox(k, k.ProgramName, box);
}

// The message box (kernel/window/message_box.h) over the main window, its run held.
void ShowMessageBox(Kernel& k, const std::string& titleCp1252, const std::string& messageCp1252) {
  Backend* b = k.backend;
  // Ending, or with the dialog's window taken by a question: the stderr line must do.
  const bool shown = b != nullptr && !k.quit && !k.dialog.asking && !k.dialogOpen;
  if (b) b->ErrorReported(titleCp1252, messageCp1252, shown);
  if (!shown) return;
  MessageBoxState s;
  int ox = 0, oy = 0, cw = 0, ch = 0;
  b->MainClientOrigin(ox, oy);
  b->MainClientSize(cw, ch);
  struct Shown {
    Backend& b;
    ~Shown() { b.HideDialog(); }
  } hide{*b};
  OpenMessageBox(s, *b, titleCp1252, messageCp1252, ox, oy, cw, ch);
  // The run holds until the box is closed, wherever in a step it was opened: the ticks that
  // come meanwhile find no step to make.
  struct Held {
    Kernel& k;
    Proc step;
    ~Held() { k.StepProc = std::move(step); }
  } held{k, std::exchange(k.StepProc, [] {})};
  k.RunModal([&s] { return s.closed; }, [&](const Event& e) {
    if (MessageBoxEvent(s, e) && !s.closed) b->PresentDialog(s.canvas);
  });
}

void PresentChanges(Kernel& k) {
  Canvas& canvas = k.surface.canvas;
  if (!PresentWanted(k) || !k.backend) return;
  std::vector<Rect>& rects = k.presentRects;
  rects.clear();
  if (canvas.HasDirty()) canvas.TakeDirtyRects(rects);
  const Canvas& shown = ComposeNotices(k.notices, canvas, rects, k.backend->NowMicros());
  if (!rects.empty()) k.backend->PresentMainRects(shown, rects);
}

void PresentWhenDue(Kernel& k) {
  if (!PresentWanted(k) || !k.backend) return;
  const std::int64_t now = k.backend->NowMicros();
  if (now < k.nextPresentMicros) return;
  PresentChanges(k);
  // The next grid point after now. After a quiet spell the first change was shown at once;
  // the grid then starts from it.
  const std::int64_t step = k.presentIntervalMicros;
  const std::int64_t behind = now - k.nextPresentMicros;
  k.nextPresentMicros = behind >= step ? now + step : k.nextPresentMicros + step;
}

void ShowNotice(Kernel& k, const std::string& key, const std::string& textCp1252,
                std::int64_t forMicros, Color color) {
  std::int64_t until = 0;
  if (forMicros > 0) until = (k.backend ? k.backend->NowMicros() : 0) + forMicros;
  PutNotice(k.notices, key, textCp1252, color, until);
}

void HideNotice(Kernel& k, const std::string& key) { RemoveNotice(k.notices, key); }

// ---- keyboard and mouse ----

int TakeKey(Kernel& k) {
  std::string& buf = k.KeyBuffer;
  if (buf.empty()) return 0;
  const int code = static_cast<std::uint8_t>(buf.front());
  buf.erase(0, 1);
  return code;
}

bool KeyWaiting(const Kernel& k) { return !k.KeyBuffer.empty(); }

void WaitMilliseconds(Kernel& k, int ms) {
  if (ms < 0) return;
  Backend* b = k.backend;
  if (!b) return;
  const std::int64_t start = b->NowMicros();
  const std::int64_t span = static_cast<std::int64_t>(ms) * 1000;
  if (ms > 0) {
    k.tickWaited = true;
    PresentWhenDue(k);
  }
  for (;;) {
    const std::int64_t left = span - (b->NowMicros() - start);
    if (left < 0) return;  // more than ms have passed
    // SleepMicros(0) returns at once on a real clock; it also moves a virtual clock on.
    b->SleepMicros(left > kSpinMicros ? left - kSpinMicros : 0);
  }
}

void OnKeyDown(Kernel& k, int key, std::uint8_t shift) {
  shift &= kModShift | kModCtrl | kModAlt;
  if (shift == kModCtrl && key == 'C') TerminateProgram();
  int code = 0;
  if (key >= kVkF1 && key <= kVkF12) {
    if (shift == 0) code = key - kVkF1 + kKeyF1;
    else if (shift == kModShift) code = key - kVkF1 + kKeyShiftF1;
  } else {
    switch (key) {
      case kVkLeft: code = kKeyLeft; break;
      case kVkRight: code = kKeyRight; break;
      case kVkUp: code = kKeyUp; break;
      case kVkDown: code = kKeyDown; break;
      case kVkHome: code = kKeyHome; break;
      case kVkEnd: code = kKeyEnd; break;
      case kVkPrior: code = kKeyPageUp; break;
      case kVkNext: code = kKeyPageDown; break;
      case kVkInsert: code = kKeyInsert; break;
      case kVkDelete: code = kKeyDelete; break;
      default: break;
    }
  }
  if (code) AppendKey(k, static_cast<std::uint8_t>(code));
}

void OnKeyPressed(Kernel& k, std::uint8_t& key) {
  // Return types 13, which the key buffer gives the left arrow.
  if (key == '\r') key = kKeyEnter;
  AppendKey(k, key);
  EndTextScreen(k);
}

void OnMouseMove(Kernel& k, std::uint8_t, std::uint8_t buttons, int x, int y) {
  k.MouseX = x;
  k.MouseY = y;
  k.MouseButtons = ButtonState(buttons);
}

void OnMouseDown(Kernel& k, std::uint8_t modifiers, std::uint8_t buttons, int x, int y) {
  OnMouseMove(k, modifiers, buttons, x, y);
  EndTextScreen(k);
}

std::uint8_t ControlCharForKey(int key, std::uint8_t modifiers) {
  if (modifiers & kModAlt) return 0;
  switch (key) {
    case kVkReturn: return '\r';
    case kVkEscape: return kKeyEscape;
    case kVkBack: return kKeyBackspace;
    case kVkTab: return kKeyTab;
    default: break;
  }
  if ((modifiers & kModCtrl) && key >= 'A' && key <= 'Z')
    return static_cast<std::uint8_t>(CtrlKey(static_cast<char>(key)));
  return 0;
}

void DispatchMainEvent(Kernel& k, const Event& e) {
  Canvas& canvas = k.surface.canvas;
  // GrafikBMP covers the top of the client area: it reports moves and releases, the
  // window below it moves and presses. The control that took a press gets its release.
  const bool overImage = e.y < kGrafikBmpHeight;
  switch (e.type) {
    case Event::Type::KeyDown: {
      OnKeyDown(k, e.key, e.modifiers);
      std::uint8_t c = ControlCharForKey(e.key, e.modifiers);
      if (c) OnKeyPressed(k, c);
      break;
    }
    case Event::Type::Text:
      for (char ch : e.text) {
        std::uint8_t c = static_cast<std::uint8_t>(ch);
        OnKeyPressed(k, c);
      }
      break;
    case Event::Type::MouseMove:
      OnMouseMove(k, e.modifiers, e.buttons, e.x, e.y);
      break;
    case Event::Type::MouseDown:
      if ((e.buttons & ~e.button) == 0) k.imageHasMouse = overImage;
      if (!k.imageHasMouse) OnMouseDown(k, e.modifiers, e.buttons, e.x, e.y);
      break;
    case Event::Type::MouseUp:
      if (k.imageHasMouse) OnMouseDown(k, e.modifiers, e.buttons, e.x, e.y);
      break;
    case Event::Type::Expose:
      canvas.MarkAllDirty();
      k.presentNow = true;
      break;
    case Event::Type::Resize:
      canvas.Resize(e.x, e.y, kWindowColor);
      canvas.MarkAllDirty();
      k.presentNow = true;
      break;
    case Event::Type::Quit:
      k.quit = true;
      break;
  }
}

// ---- the main window's screen ----

void ClearScreen(Kernel& k) {
  k.CaptionText.clear();
  ClearScreen(k.surface);
}

void ShowTextFile(Kernel& k, const std::string& fileName, int size) {
  if (ShowTextFile(k.surface, fileName, size)) k.TextScreenShown = true;
}

void ShowBitmapFile(Kernel& k, const std::string& path, int x, int y) {
  ShowBitmapFile(k.surface, path, x, y, path == k.IntroBitmapFile);
}

void SaveScreenGif(Kernel& k, const std::string& path, int x1, int y1, int x2, int y2) {
  SaveScreenGif(k.surface, path, x1, y1, x2, y2);
  if (k.backend) k.backend->FileWritten(path);
}

namespace {

// The caption named the recording that has just ended: it goes with it.
class RecordingCaption {
 public:
  // The recorder's calls leave the caption text alone: whether it shows the recording is
  // known before them.
  explicit RecordingCaption(Kernel& k)
      : k_(k), shown_(!k.recorder.caption.empty() && k.CaptionText == k.recorder.caption) {}
  ~RecordingCaption() {
    if (shown_ && k_.recorder.caption.empty()) k_.CaptionText.clear();
  }
  RecordingCaption(const RecordingCaption&) = delete;
  RecordingCaption& operator=(const RecordingCaption&) = delete;

 private:
  Kernel& k_;
  bool shown_;
};

}  // namespace

void StartRecording(Kernel& k, const std::string& path) {
  {
    RecordingCaption caption(k);
    StartRecording(k.recorder, k.surface, path);
  }
  k.CaptionText = k.recorder.caption;
}

bool Recording(const Kernel& k) { return Recording(k.recorder); }

void RecordStep(Kernel& k, int ms) {
  RecordingCaption caption(k);
  RecordStep(k.recorder, k.surface, ms);
}

void StopRecording(Kernel& k) {
  const bool was = Recording(k.recorder);
  {
    RecordingCaption caption(k);
    StopRecording(k.recorder, k.surface);
  }
  // A browser offers the finished film as a download, as it does a snapshot.
  if (was && k.backend) k.backend->FileWritten(k.recorder.finished);
}

void AbortRecording(Kernel& k) noexcept {
  RecordingCaption caption(k);
  AbortRecording(k.recorder);
}

}  // namespace kernel
