// The error message box: an icon, the message wrapped to the box, and OK.
#include "kernel/window/message_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/translate.h"
#include "kernel/drawing/text.h"

namespace kernel {

namespace {

// Pixels of the box's client area.
constexpr int kPad = 16;           // around the contents
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;       // between the icon and the text
constexpr int kTextGap = 16;       // between the text and the button
constexpr int kMaxTextWidth = 520;
constexpr int kMinClientWidth = 240;
// What a box leaves of the screen around it: a title bar, a frame, some room.
constexpr int kScreenRoomX = 40, kScreenRoomY = 80;
constexpr char kEllipsis = '\x85';  // Windows-1252 "…"

const Font& MessageFont(const MessageBoxState& s) { return GetDialogFont(s.style->message); }

// A red disc with a white cross, as error boxes have.
void DrawErrorIcon(Canvas& c, const DialogStyle& style, Rect r) {
  const double mid = r.w / 2.0;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const double dx = x + 0.5 - mid, dy = y + 0.5 - mid;
      if (std::sqrt(dx * dx + dy * dy) > mid - 0.5) continue;
      const bool cross = (std::fabs(dx - dy) <= 2.2 || std::fabs(dx + dy) <= 2.2) &&
                         std::fabs(dx) <= mid * 0.45 && std::fabs(dy) <= mid * 0.45;
      c.SetPixel(r.x + x, r.y + y, cross ? style.paper : style.stopRed);
    }
  }
}

// The longest start of `word` no wider than width (at least one character).
std::size_t FittingPrefix(const Font& font, std::string_view word, int width) {
  std::size_t n = 1;
  while (n < word.size() && TextWidth(font, word.substr(0, n + 1)) <= width) ++n;
  return n;
}

bool IsCtrlC(const Event& e) {
  return e.type == Event::Type::KeyDown && e.key == 'C' &&
         (e.modifiers & (kModShift | kModCtrl | kModAlt)) == kModCtrl;
}

// Until the box is closed, on its own loop: the backend alone, no kernel.
void RunAlone(MessageBoxState& s, Backend& b) {
  while (!s.closed) {
    Event e;
    while (!s.closed && b.PollEvent(e)) {
      if (e.type == Event::Type::Quit) throw ProgramTerminated{};
      if (!e.IsKeyboard() && e.window != WindowId::Dialog) continue;
      if (MessageBoxEvent(s, e) && !s.closed) b.PresentDialog(s.canvas);
    }
    if (!s.closed) b.WaitEvent(20'000);
  }
}

// Hides the box however its wait ends.
struct Shown {
  Backend& b;
  ~Shown() { b.HideDialog(); }
};

}  // namespace

std::vector<std::string> WrapMessage(const Font& font, std::string_view message, int width) {
  std::vector<std::string> lines;
  width = std::max(width, 1);
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(message.find('\n', at), message.size());
    std::string_view paragraph = message.substr(at, end - at);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
      const std::size_t space = std::min(paragraph.find(' ', i), paragraph.size());
      std::string_view word = paragraph.substr(i, space - i);
      const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (TextWidth(font, joined) <= width) {
        line = joined;
      } else {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        while (!word.empty() && TextWidth(font, word) > width) {
          const std::size_t n = FittingPrefix(font, word, width);
          lines.emplace_back(word.substr(0, n));
          word.remove_prefix(n);
        }
        line = std::string(word);
      }
      i = space + 1;
    }
    lines.push_back(line);
    if (end >= message.size()) break;
    at = end + 1;
  }
  return lines;
}

void LayoutMessageBox(MessageBoxState& s, const std::string& titleCp1252,
                      const std::string& messageCp1252, int screenW, int screenH) {
  const DialogStyle& style = *s.style;
  const Font& font = MessageFont(s);
  const int lineHeight = std::max(TextHeight(font), 1);
  s.title = titleCp1252;
  s.closed = s.okDown = s.okHeld = false;
  const int textLeft = kPad + kIconSize + kIconGap;
  const int room = std::clamp(screenW - kScreenRoomX - textLeft - kPad, 100, kMaxTextWidth);
  s.lines = WrapMessage(font, messageCp1252, room);
  // A message longer than the screen keeps its start; its last line shown says it goes on.
  const int fixed = kPad + kTextGap + style.buttonHeight + kPad + kScreenRoomY;
  const auto maxLines = static_cast<std::size_t>(std::max(1, (screenH - fixed) / lineHeight));
  if (s.lines.size() > maxLines) {
    s.lines.resize(maxLines);
    std::string& last = s.lines.back();
    while (!last.empty() && TextWidth(font, last + kEllipsis) > room) last.pop_back();
    last += kEllipsis;
  }
  int textW = 0;
  for (const std::string& line : s.lines) textW = std::max(textW, TextWidth(font, line));
  const int textH = static_cast<int>(s.lines.size()) * lineHeight;
  // One line stands beside the icon's middle; more start at its top.
  const int textTop = kPad + std::max(0, (kIconSize - textH) / 2);
  s.icon = {kPad, kPad, kIconSize, kIconSize};
  s.text = {textLeft, textTop, textW, textH};
  const int clientW = std::max({textLeft + textW + kPad, kMinClientWidth, style.okWidth + 2 * kPad});
  const int buttonTop = std::max(s.icon.Bottom(), s.text.Bottom()) + kTextGap;
  s.ok = {(clientW - style.okWidth) / 2, buttonTop, style.okWidth, style.buttonHeight};
  s.canvas.Resize(clientW, s.ok.Bottom() + kPad / 2, style.paper);
  DrawMessageBox(s);
}

void DrawMessageBox(MessageBoxState& s) {
  const DialogStyle& style = *s.style;
  Canvas& c = s.canvas;
  c.FillRect(0, 0, c.width, c.height, style.paper);
  // The button on a band of its own; an outline that sets the box off a white picture where
  // no window manager frames it.
  const int band = s.ok.y - kPad / 2;
  c.FillRect(0, band, c.width, c.height, style.face);
  c.FillRect(0, band, c.width, band + 1, style.faceDown);
  c.FillRect(0, 0, c.width, 1, style.outline);
  c.FillRect(0, c.height - 1, c.width, c.height, style.outline);
  c.FillRect(0, 0, 1, c.height, style.outline);
  c.FillRect(c.width - 1, 0, c.width, c.height, style.outline);
  DrawErrorIcon(c, style, s.icon);
  const Font& font = MessageFont(s);
  int y = s.text.y;
  for (const std::string& line : s.lines) {
    DrawTextRaw(c, font, s.text.x, y, line, style.ink, nullptr);
    y += TextHeight(font);
  }
  DrawDialogButton(c, style, s.ok, Tr(kOkCaption), true, true, s.okDown, true);
}

bool MessageBoxEvent(MessageBoxState& s, const Event& e) {
  switch (e.type) {
    case Event::Type::KeyDown:
      if (IsCtrlC(e)) throw ProgramTerminated{};
      if (e.key == kVkReturn || e.key == kVkEscape || e.key == kVkSpace) s.closed = true;
      return false;
    case Event::Type::MouseDown:
      if (e.button != kButtonLeft || !s.ok.Contains(e.x, e.y)) return false;
      s.okHeld = s.okDown = true;
      break;
    case Event::Type::MouseMove:
      if (!s.okHeld) return false;
      if (s.okDown == s.ok.Contains(e.x, e.y)) return false;
      s.okDown = !s.okDown;
      break;
    case Event::Type::MouseUp:
      if (e.button != kButtonLeft || !s.okHeld) return false;
      s.okHeld = s.okDown = false;
      // A click is a press and a release on the button.
      if (s.ok.Contains(e.x, e.y)) s.closed = true;
      break;
    case Event::Type::Expose: return true;
    default: return false;
  }
  DrawMessageBox(s);
  return true;
}

void OpenMessageBox(MessageBoxState& s, Backend& b, const std::string& title, const std::string& message,
          int originX, int originY, int areaW, int areaH) {
  int screenW = 0, screenH = 0;
  b.ScreenSize(screenW, screenH);
  LayoutMessageBox(s, title, message, screenW, screenH);
  const DialogStyle& style = *s.style;
  const int w = s.canvas.width + 2 * style.frame;
  const int h = s.canvas.height + 2 * style.frame + style.titleHeight;
  b.ShowDialog(originX + (areaW - w) / 2, originY + (areaH - h) / 2, s.canvas.width, s.canvas.height,
               s.title);
  b.PresentDialog(s.canvas);
}

void ShowMessageBox(Backend& backend, const std::string& titleCp1252,
                    const std::string& messageCp1252) {
  backend.ErrorReported(titleCp1252, messageCp1252, true);
  MessageBoxState s;
  int screenW = 0, screenH = 0;
  backend.ScreenSize(screenW, screenH);
  Shown hide{backend};
  OpenMessageBox(s, backend, titleCp1252, messageCp1252, 0, 0, screenW, screenH);
  RunAlone(s, backend);
}

}  // namespace kernel
