// The input dialog EingabeDialog and the questions AskString, AskChar, AskReal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kernel/backend/backend.h"
#include "kernel/drawing/canvas.h"
#include "kernel/drawing/text.h"
#include "base/translate.h"

namespace kernel {

// A face of the dialog, as GetFont takes it.
struct DialogFont {
  const char* name;
  int pixels;
  bool bold;
};

// The dialog's look: colours, fonts and metrics (pixels), each once. Its drawing and its layout
// read them from the style the dialog has.
struct DialogStyle {
  // Colours.
  Color paper = MakeColor(255, 255, 255);  // the client area, the edit box, selected text
  Color ink = MakeColor(0, 0, 0);           // texts, the default button's outline, focus dots
  Color face = MakeColor(232, 232, 232);    // a button
  Color faceDown = MakeColor(212, 212, 212);  // a pressed button; the edit's outer light edge
  Color shadow = MakeColor(160, 160, 160);
  Color outline = MakeColor(122, 122, 122);  // a button that is not the default
  Color dark = MakeColor(64, 64, 64);
  Color editOuterShadow = MakeColor(128, 128, 128);
  Color editInnerLight = MakeColor(240, 240, 240);
  Color selection = MakeColor(0, 0, 128);
  Color tipBack = MakeColor(255, 255, 225);
  Color checkDark = MakeColor(0, 112, 0);
  Color checkLight = MakeColor(0, 192, 0);
  Color stopRed = MakeColor(208, 0, 0);
  // Fonts.
  DialogFont label{"MS Sans Serif", 15, true};
  DialogFont form{"MS Sans Serif", 11, true};  // the edit and the buttons
  DialogFont tip{"MS Sans Serif", 11, false};
  DialogFont message{"MS Sans Serif", 15, true};  // the text of an error message box
  // The window: the client area, the frame on the left, right and bottom, the title bar above
  // the client, below the top frame.
  int clientHeight = 167;
  int frame = 4;
  int titleHeight = 19;
  // Rows and sizes of the controls in the client area.
  int labelTop = 24;
  int refusalTop = 45;  // the line that says why the last answer was refused
  int editTop = 65, editHeight = 21;
  int buttonTop = 108, buttonHeight = 29;
  int okWidth = 81, escWidth = 89;
  int buttonPictureInset = 2;  // a button's picture from its left edge
  int focusInset = 4;          // a button's dotted focus rectangle within it
  // The layout: the narrowest dialog; the room beside the label and beside the edit; the
  // edit's width per character of the default answer, its least width, and its width before
  // the first question; the edit's text inset from its left edge.
  int minDialogWidth = 344;
  int margin = 70;
  int editCharWidth = 15;
  int minEditWidth = 150;
  int firstEditWidth = 121;
  int editTextInset = 4;
  // The tool tip: its text's padding, its place below the pointer (or above it).
  int tipPadX = 4, tipPadY = 2;
  int tipBelowPointer = 20, tipAbovePointer = 4;

  constexpr int WindowHeight() const { return clientHeight + 2 * frame + titleHeight; }
};
inline constexpr DialogStyle kDialogStyle{};

// Where the controls go for one question, all in pixels; dialog width includes the frame.
struct DialogLayout {
  int dialogWidth = 0;
  int editWidth = 0, editLeft = 0;
  int okLeft = 0, escLeft = 0;
  int labelWidth = 0, labelLeft = 0;
};

// Steps 2..10 of a question's layout from the measured prompt width and the number of
// characters of the default text. editWidth is the width the previous call left (the style's
// firstEditWidth at first) and is updated for the next call.
DialogLayout ComputeDialogLayout(int promptWidth, int textChars, int& editWidth,
                                 const DialogStyle& style = kDialogStyle);
// The layout narrowed to maxWidth (at least the style's minDialogWidth) when it is wider:
// controls keep their rules, the edit scrolls and a long prompt is cut. A layout that fits
// comes back unchanged.
DialogLayout FitDialogLayout(const DialogLayout& layout, int maxWidth,
                             const DialogStyle& style = kDialogStyle);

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
  const DialogStyle* style = &kDialogStyle;
  std::uint8_t DialogLanguage = 1;
  std::string DialogHint;
  bool created = false;
  bool firstShow = true;
  int editWidth = kDialogStyle.firstEditWidth;  // left for the next call
  DialogLayout layout;
  std::string caption;
  std::string prompt;
  // Why the last answer was refused, shown under the question while it is asked again; empty
  // for none. Each question clears it when it ends.
  std::string refusal;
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
    std::string refusal;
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
// Asks until the text is a number (a decimal comma is taken for the point), saying under the
// question why a text was refused. A number too large for a double comes back as an infinity
// of its sign, for the caller to refuse by its own bounds.
void AskReal(EingabeState& s, const std::string& prompt, std::string& text, double& value);

// Handlers
void Naechster(EingabeState& s);
[[noreturn]] void EscBtnClick();
// Routes one event to the open dialog.
void DialogEvent(EingabeState& s, const Event& e);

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
// One of the style's fonts.
const Font& GetDialogFont(const DialogFont& font);
// A bevelled button with its picture (the check mark, or the stop sign) and caption.
void DrawDialogButton(Canvas& c, const DialogStyle& style, Rect r, std::string_view caption,
                      bool isDefault, bool focused, bool down, bool check);

}  // namespace kernel
