// The main window Grundfenster: the kernel object that owns the main window's surface, the
// key buffer and mouse, the dialog, the recorder, the tick loop and its hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/backend/backend.h"
#include "kernel/drawing/recorder.h"
#include "kernel/drawing/surface.h"
#include "kernel/window/eingabe.h"
#include "kernel/window/keycodes.h"
#include "kernel/window/notices.h"

namespace kernel {

using Proc = std::function<void()>;

// The kernel's state: one per program run, reset by InitModules.
struct KernelState {
  // core module
  Proc StartProc;
  Proc StepProc;
  std::string ProgramName;
  std::string CaptionText;
  std::string StatusText;
  // window module
  bool Started = false;
  bool TextScreenShown = false;
  std::string IntroTextFile, IntroBitmapFile;
  std::string KeyBuffer;  // pending key codes, oldest first, at most 255
  int MouseX = 0, MouseY = 0, MouseButtons = 0;

  // The window itself.
  Backend* backend = nullptr;
  std::string exePath;
  Surface surface;             // the client area of Grundfenster and its drawing state
  std::string caption;         // caption as last set on the window
  bool windowCreated = false;
  bool dialogOpen = false;     // a modal dialog of the program is open
  bool quit = false;           // the message loop ends
  std::int64_t lastTickMicros = 0;
  // Presents come at most once per display refresh, on a grid of this spacing.
  std::int64_t presentIntervalMicros = 1'000'000 / 60;
  std::int64_t nextPresentMicros = 0;  // the next grid point: changes wait for it
  bool presentNow = false;             // an expose or resize: the window needs its picture
  bool tickWaited = false;             // the last tick waited, and presented as it began
  long long ticks = 0;         // timer ticks delivered so far
  bool imageHasMouse = false;  // GrafikBMP took the last press, so it gets the release
  const std::function<bool()>* modalDone = nullptr;  // the innermost modal loop's test

  EingabeState dialog;  // the input dialog EingabeDialog
  NoticeBoard notices;  // laid over the picture as it is presented
  std::vector<Rect> presentRects;  // a present's rectangles; kept, as every step presents
};

class Kernel : public KernelState, public DialogHost {
 public:
  Kernel() = default;
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  RecorderState recorder;  // the film being recorded, if any: it outlives a reset

  Backend* DialogBackend() override { return backend; }
  void RunModal(const std::function<bool()>& done,
                const std::function<void(const Event&)>& handler) override;
  void RejectedNumber() override;
};

// The kernel the free functions without a kernel argument act on: the one InitModules
// last set up. Throws std::logic_error when there is none.
Kernel& Running();
// Its surface: the main window's client area.
Surface& Screen();

// Program start, step 1: every part of k to its defaults (a recording under way is dropped);
// k becomes the running kernel. exePath is the running executable's full path.
void InitModules(Kernel& k, const std::string& exePath);

// Creates Grundfenster on the backend and runs OnCreate.
void CreateMainWindow(Kernel& k, Backend& backend);

// The window's event handlers.
void OnCreate(Kernel& k);
void OnTimer(Kernel& k);
void OnPaint(Kernel& k);
void OnDestroy(Kernel& k);

void StartGraphics(Kernel& k, bool showIntroText, bool showIntroPicture,
                   const std::string& fontName, int fontSize, int fontStyle);

// The kernel's part of the program entry, in order: InitModules with the backend's executable
// path, CreateMainWindow, CreateEingabeDialog, StartGraphics(false, false, "Courier", 10, 0),
// StartProc := startProc and StepProc := stepProc, RunMessageLoop. Returns the exit status.
int RunApplication(Kernel& k, Backend& backend, Proc startProc, Proc stepProc);

// Runs the message loop until a quit request or ProgramTerminated. Returns the exit status.
int RunMessageLoop(Kernel& k);
// The nested loop of a modal dialog: pumps events and ticks until done() is true.
// Keyboard events go to dialogHandler while it runs.
void RunModalLoop(Kernel& k, const std::function<bool()>& done,
                  const std::function<void(const Event&)>& dialogHandler);
// One pass of the loop: events, a tick when due, presenting when a display refresh has
// come, sleeping until the next tick or present.
void PumpOnce(Kernel& k, const std::function<void(const Event&)>* dialogHandler);

// The orderly end from inside an event: throws ProgramTerminated.
[[noreturn]] void TerminateProgram();

// The main window counts as active while no modal dialog of the program is open.
bool MainWindowActive(const Kernel& k);

// An error that escaped a tick: a line on stderr and a message box.
void ReportError(Kernel& k, const std::string& messageCp1252);

// Presents what changed on the canvas since the last call.
void PresentChanges(Kernel& k);
// Presents the changes if the next display refresh has come (PumpOnce does this).
void PresentWhenDue(Kernel& k);

// ---- notices over the picture (never in the surface: snapshots and films leave them out) ----

// Shows the notice `key` with the text (Windows-1252), replacing one with that key; it goes
// by itself after forMicros on the backend's clock, or with HideNotice when forMicros is 0.
void ShowNotice(Kernel& k, const std::string& key, const std::string& textCp1252,
                std::int64_t forMicros = 0, Color color = MakeColor(255, 255, 255));
void HideNotice(Kernel& k, const std::string& key);

// ---- keyboard and mouse ----
int TakeKey(Kernel& k);
bool KeyWaiting(const Kernel& k);
// Returns after more than ms milliseconds; handles no events. A wait of a millisecond or
// more first presents the changes if a display refresh has come: the time is waited anyway.
void WaitMilliseconds(Kernel& k, int ms);

void OnKeyDown(Kernel& k, int key, std::uint8_t shift);
void OnKeyPressed(Kernel& k, std::uint8_t& key);
// buttons: the kButton* bits held (the button part of the handlers' Shift set).
void OnMouseMove(Kernel& k, std::uint8_t modifiers, std::uint8_t buttons, int x, int y);
void OnMouseDown(Kernel& k, std::uint8_t modifiers, std::uint8_t buttons, int x, int y);

// Height of the image GrafikBMP over the top of the client area.
constexpr int kGrafikBmpHeight = 747;

// Routes one backend event of the main window to the handlers above.
void DispatchMainEvent(Kernel& k, const Event& e);

// The control character a key-down makes on the original platform, where SDL sends no
// text: Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl+letter 1 .. 26; never with Alt.
// 0 when the key makes none.
std::uint8_t ControlCharForKey(int key, std::uint8_t modifiers);

// The one line on stderr for an error: "<ProgramName>: <message>", UTF-8.
std::string ErrorLine(const Kernel& k, const std::string& messageCp1252);

// ---- the main window's screen: what the window adds to drawing on its surface ----

// ClearScreen on the surface; the caption's text goes with the picture.
void ClearScreen(Kernel& k);
// The text screen of ShowTextFile, ended by the next key or click.
void ShowTextFile(Kernel& k, const std::string& fileName, int size);
// The intro bitmap is centred on the screen.
void ShowBitmapFile(Kernel& k, const std::string& path, int x, int y);
// Saves the client area (inclusive corners) as a GIF snapshot; a browser offers it.
void SaveScreenGif(Kernel& k, const std::string& path, int x1, int y1, int x2, int y2);

// Recording the client area: the caption names the film while it records; a finished film
// is offered as a snapshot is.
void StartRecording(Kernel& k, const std::string& path);
bool Recording(const Kernel& k);
void RecordStep(Kernel& k, int ms);
void StopRecording(Kernel& k);
void AbortRecording(Kernel& k) noexcept;

}  // namespace kernel
