// The main window Grundfenster, the tick loop and its hooks, the key buffer and mouse state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kernel/backend/backend.h"
#include "kernel/drawing/canvas.h"

namespace kernel {

using Proc = void (*)();

// Thrown to end the program in the orderly way (Ctrl+C, the dialog's cancel button).
// The message loop catches it and returns; it is never reported as an error.
struct ProgramTerminated {};

// State of the core module and the window module: one instance, reset by InitModules.
struct KernelState {
  // core module
  Proc StartProc = nullptr;
  Proc StepProc = nullptr;
  std::string ProgramName;
  std::string CaptionText;
  std::string StatusText;
  int ScreenWidth = 0, ScreenHeight = 0;
  int LineHeight = 0, CharWidth = 0;
  // window module
  bool Started = false;
  bool TextScreenShown = false;
  std::string IntroTextFile, IntroBitmapFile;
  std::string KeyBuffer;  // pending key codes, oldest first, at most 255
  int MouseX = 0, MouseY = 0, MouseButtons = 0;

  // The window itself.
  Backend* backend = nullptr;
  std::string exePath;
  Canvas canvas;               // the drawing surface: the client area of Grundfenster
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
};

extern KernelState kernelState;

// Program start, step 1: core module, then window module initialisation (resets every
// kernel module's state). exePath is the running executable's full path.
void InitModules(const std::string& exePath);

// Creates Grundfenster on the backend and runs OnCreate.
void CreateMainWindow(Backend& backend);

// The window's event handlers.
void OnCreate();
void OnTimer();
void OnPaint();
void OnDestroy();

void StartGraphics(bool showIntroText, bool showIntroPicture, const std::string& fontName,
                   int fontSize, int fontStyle);

int MaxX();  // client width - 1, read live
int MaxY();  // client height - 1, read live

// The kernel's part of the program entry, in order: InitModules with the backend's executable
// path, CreateMainWindow, CreateEingabeDialog, StartGraphics(false, false, "Courier", 10, 0),
// StartProc := startProc and StepProc := stepProc, RunMessageLoop. Returns the exit status.
// Callers reset their own state before (the simulation sets ProgramInitialised false).
int RunApplication(Backend& backend, Proc startProc, Proc stepProc);

// Runs the message loop until a quit request or ProgramTerminated. Returns the exit status.
int RunMessageLoop();
// The nested loop of a modal dialog: pumps events and ticks until done() is true.
// Keyboard events go to dialogHandler while it runs.
void RunModalLoop(const std::function<bool()>& done,
                  const std::function<void(const Event&)>& dialogHandler);
// One pass of the loop: events, a tick when due, presenting when a display refresh has
// come, sleeping until the next tick or present.
void PumpOnce(const std::function<void(const Event&)>* dialogHandler);

// The orderly end from inside an event: throws ProgramTerminated.
[[noreturn]] void TerminateProgram();

// The main window counts as active while no modal dialog of the program is open.
bool MainWindowActive();

// An error that escaped a tick: a line on stderr and a message box.
void ReportError(const std::string& messageCp1252);

// Presents what changed on the canvas since the last call.
void PresentChanges();
// Presents the changes if the next display refresh has come (PumpOnce does this).
void PresentWhenDue();

// ---- keyboard and mouse ----
int TakeKey();
bool KeyWaiting();
// Returns after more than ms milliseconds; handles no events. A wait of a millisecond or
// more first presents the changes if a display refresh has come: the time is waited anyway.
void WaitMilliseconds(int ms);

void OnKeyDown(int key, std::uint8_t shift);
void OnKeyPressed(std::uint8_t& key);
// buttons: the kButton* bits held (the button part of the handlers' Shift set).
void OnMouseMove(std::uint8_t modifiers, std::uint8_t buttons, int x, int y);
void OnMouseDown(std::uint8_t modifiers, std::uint8_t buttons, int x, int y);

// Height of the image GrafikBMP over the top of the client area.
constexpr int kGrafikBmpHeight = 747;

// Routes one backend event of the main window to the handlers above.
void DispatchMainEvent(const Event& e);

// The control character a key-down makes on the original platform, where SDL sends no
// text: Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl+letter 1 .. 26; never with Alt.
// 0 when the key makes none.
std::uint8_t ControlCharForKey(int key, std::uint8_t modifiers);

// The one line on stderr for an error: "<ProgramName>: <message>", UTF-8.
std::string ErrorLine(const std::string& messageCp1252);

}  // namespace kernel
