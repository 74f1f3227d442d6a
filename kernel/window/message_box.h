// The error message box: a modal window the kernel draws itself, as it draws the input dialog,
// so that it shows wherever the program's windows show, with no help of the desktop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/backend/backend.h"
#include "kernel/drawing/canvas.h"
#include "kernel/window/eingabe.h"

namespace kernel {

class Kernel;

struct MessageBoxState {
  const DialogStyle* style = &kDialogStyle;
  std::string title;               // Windows-1252
  std::vector<std::string> lines;  // the message, wrapped to the box's width
  Rect icon, text, ok;             // places in the client area
  Canvas canvas;                   // the client area
  bool closed = false;
  bool okDown = false;             // the mouse holds OK down with the pointer on it
  bool okHeld = false;             // the mouse holds OK down
};

// Breaks a message (Windows-1252) into lines no wider than `width` in `font`: at line breaks,
// between words, and inside a word that is wider than a line.
std::vector<std::string> WrapMessage(const Font& font, std::string_view message, int width);

// Lays out a box for the message on a screen of this size and paints it into s.canvas.
void LayoutMessageBox(MessageBoxState& s, const std::string& titleCp1252,
                      const std::string& messageCp1252, int screenW, int screenH);
void DrawMessageBox(MessageBoxState& s);
// One event for the open box: Enter, Esc, Space or a click on OK close it; Ctrl+C ends the
// program (throws ProgramTerminated), as in the main window. Returns whether it needs a
// new present.
bool MessageBoxEvent(MessageBoxState& s, const Event& e);

// Lays out the box, shows it centred on the area (screen coordinates) and presents it.
void OpenMessageBox(MessageBoxState& s, Backend& b, const std::string& titleCp1252,
                    const std::string& messageCp1252, int originX, int originY, int areaW, int areaH);

// Shows the box over the main window and waits until it is closed; the main window meanwhile
// counts as inactive, as while a question is open, and the run holds. A close request ends the
// program. (With the kernel, in fenstergraf.cpp.)
void ShowMessageBox(Kernel& k, const std::string& titleCp1252, const std::string& messageCp1252);
// The same on a backend with no kernel running (an error that ended the program's run).
void ShowMessageBox(Backend& backend, const std::string& titleCp1252,
                    const std::string& messageCp1252);

}  // namespace kernel
