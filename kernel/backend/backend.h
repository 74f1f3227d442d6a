// The one seam to the operating system. Nothing outside the backends includes SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"

namespace kernel {

enum class WindowId { Main, Dialog };

// Thrown to end the program in the orderly way (Ctrl+C, the dialog's cancel button, a
// script that has run out). The message loop catches it and returns; it is never reported
// as an error.
struct ProgramTerminated {};

// Modifier bits of key and mouse events (the Shift set of the handlers).
enum : std::uint8_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };
// Mouse button bits.
enum : std::uint8_t { kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4 };

// Windows virtual-key codes the kernel maps (letters and digits are their ASCII capitals).
enum : int {
  kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
  kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
  kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
  kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF12 = 0x7B
};

struct Event {
  enum class Type { KeyDown, Text, MouseMove, MouseDown, MouseUp, Quit, Expose, Resize };
  Type type = Type::Quit;
  WindowId window = WindowId::Main;
  int key = 0;                  // KeyDown: virtual-key code
  std::uint8_t modifiers = 0;   // kMod* bits held
  std::string text;             // Text: Windows-1252 bytes
  int x = 0, y = 0;             // mouse: client coordinates; Resize: new client size
  std::uint8_t buttons = 0;     // mouse: kButton* bits held after the event
  std::uint8_t button = 0;      // MouseDown/MouseUp: the button that changed
  bool touch = false;           // mouse: made by a finger on a touch screen, not a mouse

  bool IsKeyboard() const { return type == Type::KeyDown || type == Type::Text; }
  bool IsMouse() const {
    return type == Type::MouseMove || type == Type::MouseDown || type == Type::MouseUp;
  }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Monotonic clock and sleeping. The headless backend advances a virtual clock instead.
  virtual std::int64_t NowMicros() = 0;
  virtual void SleepMicros(std::int64_t us) = 0;

  // Next pending event, if any. WaitEvent sleeps until an event may be pending or the
  // timeout has passed.
  virtual bool PollEvent(Event& e) = 0;
  virtual void WaitEvent(std::int64_t timeoutMicros) = 0;

  // Whole-screen size in pixels.
  virtual void ScreenSize(int& w, int& h) = 0;

  // Main window: borderless, covering the screen. Sizes and origin are read live.
  virtual void OpenMainWindow() = 0;
  virtual void MainClientSize(int& w, int& h) = 0;
  virtual void MainClientOrigin(int& x, int& y) = 0;
  virtual void SetMainCaption(const std::string& cp1252) = 0;
  virtual void PresentMain(const Canvas& canvas, Rect r) = 0;
  // Shows several changed rectangles as one picture (a short list, they may overlap).
  // By default one PresentMain each; a backend with a cost per present does them at once.
  virtual void PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) {
    for (const Rect& r : rects) PresentMain(canvas, r);
  }
  // The display's refresh rate in Hz, 0 when unknown. The kernel presents at most once
  // per refresh.
  virtual int RefreshRate() { return 0; }

  // The dialog window: a second, modal window whose pixels the kernel draws.
  // (x, y) is the place of the whole window on the screen, w and h its client size.
  virtual void ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) = 0;
  virtual void PresentDialog(const Canvas& canvas) = 0;
  virtual void HideDialog() = 0;

  // Full path of the running executable.
  virtual std::string ExecutablePath() = 0;
  // The platform's own error message box, for errors before the program has a window of its
  // own (the caller writes the stderr line itself).
  virtual void ShowError(const std::string& titleCp1252, const std::string& messageCp1252) = 0;
  // An error the kernel reports: boxShown when it is shown in the kernel's message box (in the
  // dialog window, whose keys close it), otherwise on stderr alone. A test backend records it.
  virtual void ErrorReported(const std::string& /*titleCp1252*/, const std::string& /*messageCp1252*/,
                             bool /*boxShown*/) {}
  // A file the program has just written in full (a snapshot). A desktop leaves it where it
  // is; the browser offers it as a download.
  virtual void FileWritten(const std::string& /*path*/) {}
};

}  // namespace kernel
