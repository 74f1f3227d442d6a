// The input dialog EingabeDialog: layout, the edit box, the buttons and the three questions.
#include "kernel/window/eingabe.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "kernel/drawing/text.h"
#include "base/translate.h"

namespace kernel {

namespace {

// Keeps absurd inputs (a default text of millions of characters) from overflowing the
// layout arithmetic; no real screen comes near it.
constexpr long long kLayoutLimit = 1'000'000;

Backend* DialogBackend(const EingabeState& s) { return s.host ? s.host->DialogBackend() : nullptr; }

const Font& EditFont(const EingabeState& s) { return GetDialogFont(s.style->form); }

int TextLength(const EingabeState& s) { return static_cast<int>(s.editText.size()); }

void SyncSelection(EingabeState& s) {
  s.caret = std::clamp(s.caret, 0, TextLength(s));
  s.anchor = std::clamp(s.anchor, 0, TextLength(s));
  s.selStart = std::min(s.anchor, s.caret);
  s.selEnd = std::max(s.anchor, s.caret);
}

// Width of the text before character i, in the edit's font.
int OffsetOf(const EingabeState& s, int i) {
  const std::string& t = s.editText;
  i = std::clamp(i, 0, TextLength(s));
  return TextWidth(EditFont(s), std::string_view(t.data(), static_cast<std::size_t>(i)));
}

// Scrolls the edit text so the caret stays inside the box.
void KeepCaretVisible(EingabeState& s) {
  const int visible = std::max(1, EditRect(s).w - 2 * (EditTextLeft(s) - EditRect(s).x));
  const int caretPx = OffsetOf(s, s.caret);
  const int total = OffsetOf(s, TextLength(s));
  if (caretPx - s.scroll > visible - 1) s.scroll = caretPx - visible + 1;
  if (caretPx - s.scroll < 0) s.scroll = caretPx;
  // After deleting, show as much of the text as fits.
  if (s.scroll > 0 && total - s.scroll < visible - 1) s.scroll = std::max(0, total - visible + 1);
  s.scroll = std::max(0, s.scroll);
}

void Present(EingabeState& s) {
  DrawEingabeDialog(s);
  if (Backend* b = DialogBackend(s)) b->PresentDialog(s.canvas);
}

void DeleteSelection(EingabeState& s) {
  SyncSelection(s);
  s.editText.erase(static_cast<std::size_t>(s.selStart),
                   static_cast<std::size_t>(s.selEnd - s.selStart));
  s.caret = s.anchor = s.selStart;
  SyncSelection(s);
}

void InsertText(EingabeState& s, const std::string& bytes) {
  std::string typed;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) typed += c;  // control characters are no text
  }
  if (typed.empty()) return;
  DeleteSelection(s);
  const int room = std::max(0, kEditMaxChars - TextLength(s));
  if (static_cast<int>(typed.size()) > room) typed.resize(static_cast<std::size_t>(room));
  s.editText.insert(static_cast<std::size_t>(s.caret), typed);
  s.caret += static_cast<int>(typed.size());
  s.anchor = s.caret;
  SyncSelection(s);
}

// Moves the caret; with extend the selection's fixed end stays.
void MoveCaret(EingabeState& s, int to, bool extend) {
  s.caret = std::clamp(to, 0, TextLength(s));
  if (!extend) s.anchor = s.caret;
  SyncSelection(s);
}

// The character boundary nearest to client x.
int BoundaryAt(const EingabeState& s, int x) {
  const std::string& t = s.editText;
  const int target = x - EditTextLeft(s) + s.scroll;
  int left = 0;
  for (int i = 0; i < TextLength(s); ++i) {
    const int w = TextWidth(EditFont(s), std::string_view(&t[static_cast<std::size_t>(i)], 1));
    if (target < left + (w + 1) / 2) return i;
    left += w;
  }
  return TextLength(s);
}

void ClickButton(EingabeState& s, EingabeState::Focus which) {
  if (which == EingabeState::Focus::Esc) EscBtnClick();
  if (which == EingabeState::Focus::OK) {
    s.closed = true;
    // Hidden at once: keys typed ahead belong to whatever comes next, not to this question.
    if (Backend* b = DialogBackend(s)) b->HideDialog();
  }
}

void MoveFocus(EingabeState& s, bool backwards) {
  using F = EingabeState::Focus;
  static constexpr F order[] = {F::Edit, F::OK, F::Esc};
  int i = s.focus == F::Edit ? 0 : s.focus == F::OK ? 1 : 2;
  i = (i + (backwards ? 2 : 1)) % 3;
  s.focus = order[i];
  if (s.focus == F::Edit) {  // entering the edit by Tab selects its text
    s.anchor = 0;
    s.caret = TextLength(s);
    SyncSelection(s);
  }
}

void EditKey(EingabeState& s, int key, std::uint8_t mods) {
  const bool shift = (mods & kModShift) != 0;
  SyncSelection(s);
  switch (key) {
    case kVkLeft:
      if (!shift && s.selStart != s.selEnd) MoveCaret(s, s.selStart, false);
      else MoveCaret(s, s.caret - 1, shift);
      break;
    case kVkRight:
      if (!shift && s.selStart != s.selEnd) MoveCaret(s, s.selEnd, false);
      else MoveCaret(s, s.caret + 1, shift);
      break;
    case kVkHome: MoveCaret(s, 0, shift); break;
    case kVkEnd: MoveCaret(s, TextLength(s), shift); break;
    case kVkBack:
      if (s.selStart == s.selEnd && s.caret > 0) s.anchor = s.caret - 1;
      DeleteSelection(s);
      break;
    case kVkDelete:
      if (s.selStart == s.selEnd && s.caret < TextLength(s)) s.anchor = s.caret + 1;
      DeleteSelection(s);
      break;
    case 'A':
      if ((mods & kModCtrl) != 0) {
        s.anchor = 0;
        MoveCaret(s, TextLength(s), true);
      }
      break;
    default: break;
  }
}

void KeyDown(EingabeState& s, int key, std::uint8_t mods) {
  using F = EingabeState::Focus;
  switch (key) {
    case kVkReturn:  // always the default button: Enter must never end the program
      ClickButton(s, F::OK);
      return;
    case kVkEscape: EscBtnClick();
    case kVkTab: MoveFocus(s, (mods & kModShift) != 0); return;
    case kVkSpace:
      if (s.focus != F::Edit) ClickButton(s, s.focus);
      return;
    default:
      if (s.focus == F::Edit) EditKey(s, key, mods);
  }
}

EingabeState::Pressed ButtonAt(const EingabeState& s, int x, int y) {
  if (OkRect(s).Contains(x, y)) return EingabeState::Pressed::OK;
  if (EscRect(s).Contains(x, y)) return EingabeState::Pressed::Esc;
  return EingabeState::Pressed::None;
}

void MouseDown(EingabeState& s, const Event& e) {
  using P = EingabeState::Pressed;
  if (e.button != kButtonLeft) return;
  if (EditRect(s).Contains(e.x, e.y)) {
    // A finger cannot place the caret between two characters: a tap in the edit brings up
    // the keyboard and leaves the answer as it stands, selected as the question came, so the
    // first key typed replaces it, as with the keyboard alone.
    if (e.touch) {
      if (s.focus != EingabeState::Focus::Edit) {  // coming from a button: as Tab enters it
        s.focus = EingabeState::Focus::Edit;
        s.anchor = 0;
        MoveCaret(s, TextLength(s), true);
      }
      return;
    }
    const bool extend = (e.modifiers & kModShift) != 0 && s.focus == EingabeState::Focus::Edit;
    s.focus = EingabeState::Focus::Edit;
    MoveCaret(s, BoundaryAt(s, e.x), extend);
    s.dragging = true;
    return;
  }
  s.pressed = ButtonAt(s, e.x, e.y);
  s.pressedInside = s.pressed != P::None;
  if (s.pressed == P::OK) s.focus = EingabeState::Focus::OK;
  if (s.pressed == P::Esc) s.focus = EingabeState::Focus::Esc;
}

void MouseUp(EingabeState& s, const Event& e) {
  using P = EingabeState::Pressed;
  if (e.button != kButtonLeft) return;
  s.dragging = false;
  const P held = s.pressed;
  s.pressed = P::None;
  s.pressedInside = false;
  // A click is a press and a release on the same button.
  if (held != P::None && ButtonAt(s, e.x, e.y) == held) {
    ClickButton(s, held == P::OK ? EingabeState::Focus::OK : EingabeState::Focus::Esc);
  }
}

void MouseMove(EingabeState& s, const Event& e) {
  using P = EingabeState::Pressed;
  s.mouseX = e.x;
  s.mouseY = e.y;
  s.pointerIn = s.canvas.Contains(e.x, e.y);
  s.hoverEsc = EscRect(s).Contains(e.x, e.y);
  if (s.pressed != P::None) s.pressedInside = ButtonAt(s, e.x, e.y) == s.pressed;
  if (s.dragging && (e.buttons & kButtonLeft) != 0) MoveCaret(s, BoundaryAt(s, e.x), true);
  if ((e.buttons & kButtonLeft) == 0) s.dragging = false;
}

// Leaves the dialog hidden and ready for the next question, whichever way a question ends.
struct QuestionGuard {
  EingabeState& s;
  explicit QuestionGuard(EingabeState& state) : s(state) { s.asking = true; }
  ~QuestionGuard() {
    s.asking = false;
    s.refusal.clear();
    s.pressed = EingabeState::Pressed::None;
    s.dragging = false;
    s.hoverEsc = false;
    if (Backend* b = DialogBackend(s)) b->HideDialog();
  }
  QuestionGuard(const QuestionGuard&) = delete;
  QuestionGuard& operator=(const QuestionGuard&) = delete;
};

}  // namespace

DialogLayout ComputeDialogLayout(int promptWidth, int textChars, int& editWidth, const DialogStyle& style) {
  const long long prompt = std::clamp<long long>(promptWidth, 0, kLayoutLimit);
  const long long answer =
      std::clamp<long long>(textChars, 0, kLayoutLimit / style.editCharWidth) * style.editCharWidth;
  const long long margin = style.margin;
  long long dialog = style.minDialogWidth;
  if (dialog - margin < prompt) dialog = prompt + margin;
  long long edit = std::clamp<long long>(editWidth, 0, 3 * kLayoutLimit);
  if (answer + margin > edit) {
    edit = answer + margin;
  } else if (3 * answer < edit) {
    edit = 3 * answer;
  }
  if (edit + margin > dialog) dialog = edit + margin;

  DialogLayout l;
  l.dialogWidth = static_cast<int>(dialog);
  l.okLeft = (l.dialogWidth - style.okWidth - style.escWidth) / 3;
  l.escLeft = 2 * l.okLeft + style.okWidth;
  l.editWidth = static_cast<int>(std::max<long long>(answer, style.minEditWidth));
  l.editLeft = (l.dialogWidth - l.editWidth) / 2;
  l.labelWidth = static_cast<int>(prompt);
  l.labelLeft = (l.dialogWidth - l.labelWidth) / 2;
  editWidth = l.editWidth;
  return l;
}

DialogLayout FitDialogLayout(const DialogLayout& in, int maxWidth, const DialogStyle& style) {
  DialogLayout l = in;
  maxWidth = std::max(maxWidth, style.minDialogWidth);
  if (l.dialogWidth <= maxWidth) return l;
  l.dialogWidth = maxWidth;
  l.okLeft = (l.dialogWidth - style.okWidth - style.escWidth) / 3;
  l.escLeft = 2 * l.okLeft + style.okWidth;
  l.editWidth = std::min(l.editWidth, l.dialogWidth - style.margin);
  l.editLeft = (l.dialogWidth - l.editWidth) / 2;
  l.labelLeft = std::max(0, (l.dialogWidth - l.labelWidth) / 2);
  return l;
}

Rect EditRect(const EingabeState& s) {
  const auto& l = s.layout;
  return {l.editLeft, s.style->editTop, l.editWidth, s.style->editHeight};
}
Rect OkRect(const EingabeState& s) {
  return {s.layout.okLeft, s.style->buttonTop, s.style->okWidth, s.style->buttonHeight};
}
Rect EscRect(const EingabeState& s) {
  return {s.layout.escLeft, s.style->buttonTop, s.style->escWidth, s.style->buttonHeight};
}
int EditTextLeft(const EingabeState& s) { return s.layout.editLeft + s.style->editTextInset; }

void CreateEingabeDialog(EingabeState& s, DialogHost& host) {
  s.host = &host;
  s.created = true;
  s.firstShow = true;
  s.editWidth = s.style->firstEditWidth;
  s.caption = "Eingabe";
  s.prompt = "String-Eingabe";
  s.editText = "Eingabestring";
  // The canvas gets its size when a question is asked: many runs ask none. Storage it had
  // is kept for that question.
  std::vector<Color> storage = std::move(s.canvas.pixels);
  s.canvas = Canvas{};
  s.canvas.pixels = std::move(storage);
  s.painted = {};
}

void Naechster(EingabeState& s) {
  s.focus = EingabeState::Focus::Edit;
  s.anchor = 0;
  s.caret = TextLength(s);
  s.scroll = 0;
  SyncSelection(s);
  KeepCaretVisible(s);
}

void EscBtnClick() { throw ProgramTerminated{}; }

void DialogEvent(EingabeState& s, const Event& e) {
  if (!s.asking || s.closed) return;
  if (e.IsMouse() && e.window != WindowId::Dialog) return;
  switch (e.type) {
    case Event::Type::KeyDown: KeyDown(s, e.key, e.modifiers); break;
    case Event::Type::Text:
      if (s.focus == EingabeState::Focus::Edit) InsertText(s, e.text);
      break;
    case Event::Type::MouseDown: MouseDown(s, e); break;
    case Event::Type::MouseUp: MouseUp(s, e); break;
    case Event::Type::MouseMove: MouseMove(s, e); break;
    case Event::Type::Expose:
      if (e.window != WindowId::Dialog) return;
      break;
    default: return;
  }
  if (s.closed) return;
  KeepCaretVisible(s);
  Present(s);
}

void AskString(EingabeState& s, const std::string& prompt, std::string& text) {
  if (s.asking) {
    throw std::logic_error("AskString: the input dialog is already waiting for an answer");
  }
  Backend* backend = DialogBackend(s);
  if (backend == nullptr) throw std::logic_error("AskString: the main window does not exist");
  QuestionGuard guard(s);

  s.hintOn = !s.DialogHint.empty();
  s.prompt = prompt;
  const DialogStyle& style = *s.style;
  const int promptWidth = TextWidth(GetDialogFont(style.label), prompt);
  const int refusalWidth = TextWidth(GetDialogFont(style.form), s.refusal);
  const auto chars = static_cast<int>(std::min<std::size_t>(text.size(), kLayoutLimit));
  int screenW = 0, screenH = 0;
  backend->ScreenSize(screenW, screenH);
  // The dialog is as wide as the question or the refusal under it needs.
  DialogLayout layout = ComputeDialogLayout(std::max(promptWidth, refusalWidth), chars, s.editWidth, style);
  layout.labelWidth = promptWidth;
  layout.labelLeft = (layout.dialogWidth - promptWidth) / 2;
  // A dialog wider than the screen could not be shown; keep it on the screen instead.
  s.layout = FitDialogLayout(layout, screenW, style);
  s.editText = text;
  s.caption = s.DialogLanguage == 1 ? Tr("Eingabe") : "Input";

  const int w = s.layout.dialogWidth, h = style.WindowHeight();
  int x = 0, y = 0;
  if (s.firstShow) {
    x = (screenW - w) / 2;
    y = (screenH - h) / 2;
    s.firstShow = false;
  } else {
    int ox = 0, oy = 0, cw = 0, ch = 0;
    backend->MainClientOrigin(ox, oy);
    backend->MainClientSize(cw, ch);
    x = ox + (cw - w) / 2;
    y = oy + (ch - h) / 2;
  }
  s.canvas.Resize(w - 2 * style.frame, style.clientHeight, style.paper);
  s.closed = false;
  s.pressed = EingabeState::Pressed::None;
  s.pointerIn = s.hoverEsc = s.dragging = false;
  backend->ShowDialog(x, y, s.canvas.width, s.canvas.height, s.caption);
  Naechster(s);
  Present(s);
  s.host->RunModal([&s] { return s.closed; }, [&s](const Event& e) { DialogEvent(s, e); });
  text = s.editText;
}

void AskChar(EingabeState& s, const std::string& prompt, char& ch) {
  std::string answer(1, ch);
  AskString(s, prompt, answer);
  // An empty answer has no last character: the previous one stays.
  if (!answer.empty()) ch = answer.back();
}

void AskReal(EingabeState& s, const std::string& prompt, std::string& text, double& value) {
  for (;;) {
    AskString(s, prompt, text);
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    double v = 0;
    std::int32_t errorPos = 0;
    ParseRealOrInfinity(t, v, errorPos);
    if (errorPos == 0) {
      value = v;
      return;
    }
    s.refusal = Tr("Das ist keine Zahl");
    s.host->RejectedNumber();
  }
}

}  // namespace kernel
