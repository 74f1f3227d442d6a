// Painting of the input dialog: label, sunken edit box, bevelled picture buttons, tool tip.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "kernel/window/eingabe.h"
#include "kernel/drawing/glyphs.h"
#include "kernel/drawing/text.h"
#include "base/translate.h"

namespace kernel {

namespace {

void HLine(Canvas& c, int x0, int x1, int y, Color col) { c.FillRect(x0, y, x1, y + 1, col); }
void VLine(Canvas& c, int x, int y0, int y1, Color col) { c.FillRect(x, y0, x + 1, y1, col); }

// A one-pixel rectangle outline: top/left in one colour, bottom/right in another.
void Bevel(Canvas& c, Rect r, Color topLeft, Color bottomRight) {
  if (r.Empty()) return;
  HLine(c, r.x, r.x + r.w, r.y, topLeft);
  VLine(c, r.x, r.y, r.y + r.h, topLeft);
  HLine(c, r.x, r.x + r.w, r.y + r.h - 1, bottomRight);
  VLine(c, r.x + r.w - 1, r.y, r.y + r.h, bottomRight);
}

Rect Shrink(Rect r, int by) { return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

// The row below the lowest pixel that DrawTextRaw could set for this text at `top`.
long long Bottom(const Font& f, int top, std::string_view text) {
  const long long baseline = static_cast<long long>(top) + f.ascent;
  long long bottom = top;
  for (char ch : text) {
    const Glyph& g = f.glyphs[static_cast<std::uint8_t>(ch)];
    if (g.rows > 0) bottom = std::max(bottom, baseline - g.top + g.rows);
  }
  return bottom;
}

// 18 x 18 green check mark; '.' is transparent.
constexpr char kCheckMark[18][19] = {
    "..................", "..................", "...............D..", "..............DLD.",
    ".............DLLD.", "............DLLD..", "...........DLLD...", "..D.......DLLD....",
    ".DLD.....DLLD.....", ".DLLD...DLLD......", "..DLLD.DLLD.......", "...DLLDLLD........",
    "....DLLLD.........", ".....DLD..........", "......D...........", "..................",
    "..................", "..................",
};

void DrawCheckMark(Canvas& c, const DialogStyle& style, int left, int top) {
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 18; ++x) {
      const char p = kCheckMark[y][static_cast<std::size_t>(x)];
      if (p == 'D') c.SetPixel(left + x, top + y, style.checkDark);
      if (p == 'L') c.SetPixel(left + x, top + y, style.checkLight);
    }
  }
}

// 16 x 16: a red ring with a diagonal bar over a black exclamation mark.
void DrawStopSign(Canvas& c, const DialogStyle& style, int left, int top) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool mark = (x == 7 || x == 8) && ((y >= 3 && y <= 9) || y == 11 || y == 12);
      if (mark) c.SetPixel(left + x, top + y, style.ink);
      const double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
      const double d = std::sqrt(dx * dx + dy * dy);
      const bool ring = d >= 5.6 && d <= 7.9;
      const bool bar = std::fabs(dx - dy) <= 1.1 && d < 6.0;
      if (ring || bar) c.SetPixel(left + x, top + y, style.stopRed);
    }
  }
}

}  // namespace

void DrawDialogButton(Canvas& c, const DialogStyle& style, Rect r, std::string_view caption,
                      bool isDefault, bool focused, bool down, bool check) {
  Bevel(c, r, isDefault ? style.ink : style.outline, isDefault ? style.ink : style.dark);
  const Rect in = Shrink(r, 1);
  c.FillRect(in.x, in.y, in.x + in.w, in.y + in.h, down ? style.faceDown : style.face);
  if (down) {
    Bevel(c, in, style.shadow, style.faceDown);
  } else {
    Bevel(c, in, style.paper, style.shadow);
  }
  const int shift = down ? 1 : 0;
  const int picW = check ? 18 : 16;
  const int picLeft = r.x + style.buttonPictureInset + shift;
  const int picTop = r.y + (r.h - picW) / 2 + shift;
  if (check) {
    DrawCheckMark(c, style, picLeft, picTop);
  } else {
    DrawStopSign(c, style, picLeft, picTop);
  }
  // The caption is centred in the room right of the picture.
  const Font& f = GetDialogFont(style.form);
  const int restLeft = r.x + style.buttonPictureInset + picW;
  const int restW = r.x + r.w - restLeft;
  const int tx = restLeft + (restW - TextWidth(f, caption)) / 2 + shift;
  const int ty = r.y + (r.h - TextHeight(f)) / 2 + shift;
  DrawTextRaw(c, f, tx, ty, caption, style.ink, nullptr);
  if (focused) {  // dotted focus rectangle
    const Rect fr = Shrink(r, style.focusInset);
    for (int x = fr.x; x < fr.x + fr.w; x += 2) {
      c.SetPixel(x, fr.y, style.ink);
      c.SetPixel(x, fr.y + fr.h - 1, style.ink);
    }
    for (int y = fr.y; y < fr.y + fr.h; y += 2) {
      c.SetPixel(fr.x, y, style.ink);
      c.SetPixel(fr.x + fr.w - 1, y, style.ink);
    }
  }
}

namespace {

void DrawEdit(EingabeState& s, Canvas& c) {
  const DialogStyle& style = *s.style;
  const Rect r = EditRect(s);
  Bevel(c, r, style.editOuterShadow, style.faceDown);
  Bevel(c, Shrink(r, 1), style.dark, style.editInnerLight);
  const Rect in = Shrink(r, 2);
  if (in.Empty()) return;
  // Draw into a box of its own so text scrolled out of the edit stays clipped.
  Canvas box;
  box.Resize(in.w, in.h, style.paper);
  const Font& f = GetDialogFont(style.form);
  const int left = EditTextLeft(s) - in.x - s.scroll;
  const int top = (in.h - TextHeight(f)) / 2;
  const std::string_view text = s.editText;
  DrawTextRaw(box, f, left, top, text, style.ink, nullptr);
  const bool focused = s.focus == EingabeState::Focus::Edit;
  const int a = std::clamp(s.selStart, 0, static_cast<int>(text.size()));
  const int b = std::clamp(s.selEnd, a, static_cast<int>(text.size()));
  if (focused && a < b) {
    const int x = left + TextWidth(f, text.substr(0, static_cast<std::size_t>(a)));
    const Color back = style.selection;
    DrawTextRaw(box, f, x, top, text.substr(static_cast<std::size_t>(a),
                                            static_cast<std::size_t>(b - a)),
                style.paper, &back);
  }
  if (focused) {
    const int caret = std::clamp(s.caret, 0, static_cast<int>(text.size()));
    const int x = left + TextWidth(f, text.substr(0, static_cast<std::size_t>(caret)));
    box.FillRect(x, top, x + 1, top + std::max(TextHeight(f), 1), style.ink);
  }
  c.CopyFrom(box, in.x, in.y);
}

// The question, and under it why the last answer was refused.
void DrawLabel(const EingabeState& s, Canvas& c, const EingabeState::Painted& now) {
  const DialogStyle& style = *s.style;
  DrawTextRaw(c, GetDialogFont(style.label), now.labelLeft, style.labelTop, now.prompt, style.ink, nullptr);
  if (now.refusal.empty()) return;
  const Font& f = GetDialogFont(style.form);
  const int left = std::max(0, (c.width - TextWidth(f, now.refusal)) / 2);
  DrawTextRaw(c, f, left, style.refusalTop, now.refusal, style.stopRed, nullptr);
}

void DrawTip(EingabeState& s, Canvas& c, std::string_view tip) {
  const DialogStyle& style = *s.style;
  const Font& f = GetDialogFont(style.tip);
  const int w = TextWidth(f, tip) + 2 * style.tipPadX, h = TextHeight(f) + 2 * style.tipPadY;
  int x = s.mouseX, y = s.mouseY + style.tipBelowPointer;
  if (y + h > c.height) y = s.mouseY - h - style.tipAbovePointer;
  x = std::clamp(x, 0, std::max(0, c.width - w));
  y = std::max(0, y);
  c.FillRect(x, y, x + w, y + h, style.tipBack);
  Bevel(c, {x, y, w, h}, style.ink, style.ink);
  DrawTextRaw(c, f, x + style.tipPadX, y + style.tipPadY, tip, style.ink, nullptr);
}

}  // namespace

const Font& GetDialogFont(const DialogFont& font) { return GetFont(font.name, font.pixels, font.bold); }

void DrawEingabeDialog(EingabeState& s) {
  const DialogStyle& style = *s.style;
  const Font& labelFont = GetDialogFont(style.label);
  Canvas& c = s.canvas;
  using F = EingabeState::Focus;
  using P = EingabeState::Pressed;
  EingabeState::Painted now;
  now.width = c.width;
  now.height = c.height;
  now.prompt = s.prompt;
  now.refusal = s.refusal;
  now.labelLeft = s.layout.labelLeft;
  now.edit = EditRect(s);
  now.labelAboveEdit = Bottom(labelFont, style.labelTop, s.prompt) <= now.edit.y &&
                       Bottom(GetDialogFont(style.form), style.refusalTop, s.refusal) <= now.edit.y;
  now.ok = OkRect(s);
  now.esc = EscRect(s);
  now.okFocus = s.focus == F::OK;
  now.okDown = s.pressed == P::OK && s.pressedInside;
  now.escFocus = s.focus == F::Esc;
  now.escDown = s.pressed == P::Esc && s.pressedInside;
  // The cancel button's hint is shown whatever the dialog's own hint setting.
  const bool tip = s.hoverEsc || (s.hintOn && s.pointerIn);

  // Typing changes the edit alone, a new question the label and the edit. The rows above
  // the edit hold nothing but the label, and the edit box paints every pixel of its
  // rectangle: when the buttons are as the last paint left them, repainting those rows
  // and the box gives the picture a whole paint would. A tip may lie over anything.
  EingabeState::Painted& was = s.painted;
  const bool buttonsBelow = now.ok.y >= now.edit.Bottom() && now.esc.y >= now.edit.Bottom();
  const bool rest = was.valid && !tip && buttonsBelow && was.labelAboveEdit && now.labelAboveEdit &&
                    was.width == now.width && was.height == now.height &&
                    was.edit == now.edit && was.ok == now.ok && was.esc == now.esc &&
                    was.okFocus == now.okFocus &&
                    was.okDown == now.okDown && was.escFocus == now.escFocus &&
                    was.escDown == now.escDown;
  if (rest) {
    if (was.prompt != now.prompt || was.labelLeft != now.labelLeft || was.refusal != now.refusal) {
      c.FillRect(0, 0, c.width, now.edit.y, style.paper);
      DrawLabel(s, c, now);
      was.prompt = std::move(now.prompt);
      was.refusal = std::move(now.refusal);
      was.labelLeft = now.labelLeft;
    }
    DrawEdit(s, c);
    return;
  }

  c.FillRect(0, 0, c.width, c.height, style.paper);
  DrawLabel(s, c, now);
  DrawEdit(s, c);
  DrawDialogButton(c, style, now.ok, Tr(kOkCaption), true, now.okFocus, now.okDown, true);
  DrawDialogButton(c, style, now.esc, Tr(kEscCaption), false, now.escFocus, now.escDown, false);
  if (s.hoverEsc) {
    DrawTip(s, c, Tr(kEscHint));
  } else if (s.hintOn && s.pointerIn) {
    DrawTip(s, c, s.DialogHint);
  }
  // With a tip over it the picture is not the plain dialog: the next paint is whole.
  now.valid = !tip;
  s.painted = std::move(now);
}

}  // namespace kernel
