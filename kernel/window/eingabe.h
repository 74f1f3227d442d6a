// The input dialog EingabeDialog and the questions AskString, AskChar, AskReal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/backend/backend.h"
#include "kernel/drawing/canvas.h"
#include "kernel/drawing/text.h"
#include "base/translate.h"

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
// The layout narrowed to maxWidth (at least 344) when it is wider: controls keep their rules,
// the edit scrolls and a long prompt is cut. A layout that fits comes back unchanged.
DialogLayout FitDialogLayout(const DialogLayout& layout, int maxWidth);

// What the dialog needs of the window that owns it, handed to it instead of the window itself.
class DialogHost {
 public:
  // The backend that shows the dialog; nullptr while there is no main window.
  virtual Backend* DialogBackend() = 0;
  // The nested loop of a modal dialog: events and ticks until done() is true; keyboard
  // events go to `handler`.
  virtual void RunModal(const std::function<bool()>& done,
                        const std::function<void(const Event&)>& handler) = 0;
  // A number that could not be read: the main window's sign for it.
  virtual void RejectedNumber() = 0;

 protected:
  ~DialogHost() = default;
};

struct EingabeState {
  DialogHost* host = nullptr;  // the window that owns the dialog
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

  // Added for the dialog's own working.
  enum class Focus { Edit, OK, Esc };
  enum class Pressed { None, OK, Esc };
  Focus focus = Focus::Edit;
  Pressed pressed = Pressed::None;  // button held down by the mouse
  bool pressedInside = false;       // the pointer is still over the held button
  bool dragging = false;            // selecting text with the mouse
  bool asking = false;              // a question is waiting in the dialog
  bool hintOn = false;              // DialogHint is shown over the dialog
  bool pointerIn = false;           // the pointer is over the dialog
  int anchor = 0;                   // fixed end of the selection; caret is the moving end
  int scroll = 0;                   // pixels of the edit text scrolled out on the left
  int mouseX = 0, mouseY = 0;

  // What the last full paint put into the canvas: when only the edit and the label have
  // changed since, painting those alone gives the same pixels.
  struct Painted {
    bool valid = false;
    int width = 0, height = 0;
    std::string prompt;
    int labelLeft = 0;
    bool labelAboveEdit = false;  // no pixel of the label reaches the edit's rows
    Rect edit, ok, esc;
    bool okFocus = false, okDown = false, escFocus = false, escDown = false;
  };
  Painted painted;
};

// Program start: creates EingabeDialog (hidden), shown by `host` when it asks.
void CreateEingabeDialog(EingabeState& s, DialogHost& host);

void AskString(EingabeState& s, const std::string& prompt, std::string& text);
void AskChar(EingabeState& s, const std::string& prompt, char& ch);
void AskReal(EingabeState& s, const std::string& prompt, std::string& text, double& value);

// Handlers
void Naechster(EingabeState& s);
[[noreturn]] void EscBtnClick();
// Routes one event to the open dialog.
void DialogEvent(EingabeState& s, const Event& e);

// Fixed sizes of the dialog window and its controls.
constexpr int kDialogClientHeight = 167;
constexpr int kDialogFrame = 4;         // frame on the left, right and bottom
constexpr int kDialogTitleHeight = 19;  // title bar above the client, below the top frame
constexpr int kDialogWindowHeight = kDialogClientHeight + 2 * kDialogFrame + kDialogTitleHeight;
constexpr int kLabelTop = 24;
constexpr int kEditTop = 65, kEditHeight = 21;
constexpr int kButtonTop = 108, kButtonHeight = 29;
constexpr int kOkWidth = 81, kEscWidth = 89;
// A typed text never grows beyond this many characters (an edit box's usual limit).
constexpr int kEditMaxChars = 32767;

// The texts of the dialog.
inline constexpr const char* kOkCaption = TrLater("OK");
inline constexpr const char* kEscCaption = TrLater("Abbruch");
inline constexpr const char* kEscHint = TrLater("Abbruch des Programmes");

// Where the controls are in the dialog's client area for the current layout.
Rect EditRect(const EingabeState& s);
Rect OkRect(const EingabeState& s);
Rect EscRect(const EingabeState& s);
// Client x of the left edge of the edit's text at scroll 0.
int EditTextLeft(const EingabeState& s);
// Paints the whole dialog into s.canvas.
void DrawEingabeDialog(EingabeState& s);
// The label's font ("MS Sans Serif" height -15, bold) and the form's (height -11, bold).
const Font& LabelFont();
const Font& FormFont();

}  // namespace kernel
