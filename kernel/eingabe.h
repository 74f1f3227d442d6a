// The input dialog EingabeDialog and the questions AskString, AskChar, AskReal.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/backend.h"
#include "kernel/canvas.h"

namespace kernel {

// Where the controls go for one question, all in pixels; dialog width includes the frame.
struct DialogLayout {
  int dialogWidth = 0;
  int editWidth = 0, editLeft = 0;
  int okLeft = 0, escLeft = 0;
  int labelWidth = 0, labelLeft = 0;
};

// Steps 2..10 of a question's layout from the measured prompt width and the number of
// characters of the default text. editWidth is the width the previous call left (121 at
// first) and is updated for the next call.
DialogLayout ComputeDialogLayout(int promptWidth, int textChars, int& editWidth);

struct EingabeState {
  std::uint8_t DialogLanguage = 1;
  std::string DialogHint;
  bool created = false;
  bool firstShow = true;
  int editWidth = 121;          // left for the next call
  DialogLayout layout;
  std::string caption;
  std::string prompt;
  std::string editText;         // Windows-1252
  int caret = 0;                // caret position in editText
  int selStart = 0, selEnd = 0; // selection [selStart, selEnd)
  bool closed = false;
  bool hoverEsc = false;        // the cancel button's tool tip is shown
  Canvas canvas;                // the dialog's client area
};

extern EingabeState eingabeState;

// Program start: creates EingabeDialog (hidden).
void CreateEingabeDialog();

void AskString(const std::string& prompt, std::string& text);
void AskChar(const std::string& prompt, char& ch);
void AskReal(const std::string& prompt, std::string& text, double& value);

// Handlers
void Naechster();
[[noreturn]] void EscBtnClick();
// Routes one event to the open dialog.
void DialogEvent(const Event& e);

}  // namespace kernel
