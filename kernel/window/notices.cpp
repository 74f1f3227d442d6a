#include "kernel/window/notices.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kernel {

namespace {

constexpr int kMargin = 8;    // from the picture's top and right edges
constexpr int kPadX = 6, kPadY = 3;
constexpr int kGap = 4;       // between two boxes
constexpr Color kBoxColor = MakeColor(40, 40, 40);
constexpr Color kFrameColor = MakeColor(150, 150, 150);

void CopyRect(Canvas& to, const Canvas& from, Rect r) {
  r = Intersect(r, {0, 0, std::min(to.width, from.width), std::min(to.height, from.height)});
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Color* src = from.pixels.data() + static_cast<std::ptrdiff_t>(y) * from.width + r.x;
    std::copy(src, src + r.w, to.pixels.data() + static_cast<std::ptrdiff_t>(y) * to.width + r.x);
  }
}

// A notice wider than the picture allows is broken into lines: between its parts (which it
// separates by three blanks) first, within a part at its blanks where one alone is too wide.
std::vector<std::string> NoticeLines(const Font& font, const std::string& text, int room) {
  if (TextWidth(font, text) <= room) return {text};
  const std::string separator = "   ";
  std::vector<std::string> lines;
  std::string line;
  const auto add = [&](const std::string& l) {
    if (TextWidth(font, l) <= room) {
      lines.push_back(l);
      return;
    }
    for (std::string& part : WrapText(font, l, room)) lines.push_back(std::move(part));
  };
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find(separator, pos);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(pos, end - pos);
    if (!line.empty() && TextWidth(font, line + separator + part) > room) {
      add(line);
      line = part;
    } else {
      line = line.empty() ? part : line + separator + part;
    }
    pos = end + separator.size();
  }
  if (!line.empty()) add(line);
  return lines;
}

// The room for a notice's text on a picture `width` wide.
int TextRoom(int width) { return std::max(1, width - 2 * kMargin - 2 * kPadX); }

// The box as laid out, before clipping: drawing clips itself.
void DrawNotice(Canvas& c, const Font& font, const Notice& n, const Rect& box, int room) {
  c.FillRect(box.x, box.y, box.x + box.w, box.y + box.h, kFrameColor);
  c.FillRect(box.x + 1, box.y + 1, box.x + box.w - 1, box.y + box.h - 1, kBoxColor);
  int top = box.y + kPadY;
  for (const std::string& line : NoticeLines(font, n.text, room)) {
    DrawTextRaw(c, font, box.x + kPadX, top, line, n.color, nullptr);
    top += TextHeight(font);
  }
}

// The boxes as laid out (drawing clips itself) and as clipped to the picture.
void LayOut(const Font& font, int width, int height, const std::vector<Notice>& notices,
            std::vector<Rect>& laid, std::vector<Rect>& boxes) {
  laid.clear();
  int top = kMargin;
  const int room = TextRoom(width);
  for (const Notice& n : notices) {
    int w = TextWidth(font, n.text);
    int lines = 1;
    if (w > room) {
      w = 0;
      const std::vector<std::string> wrapped = NoticeLines(font, n.text, room);
      for (const std::string& line : wrapped) w = std::max(w, TextWidth(font, line));
      lines = static_cast<int>(wrapped.size());
    }
    w += 2 * kPadX;
    const int h = lines * TextHeight(font) + 2 * kPadY;
    laid.push_back({width - kMargin - w, top, w, h});
    top += h + kGap;
  }
  boxes.clear();
  for (const Rect& r : laid) boxes.push_back(Intersect(r, {0, 0, width, height}));
}

}  // namespace

const Font& NoticeFont() { return GetFont("Courier", PointsToPixels(10), false); }

void PutNotice(NoticeBoard& b, const std::string& key, const std::string& textCp1252,
               Color color, std::int64_t untilMicros) {
  for (Notice& old : b.notices) {
    if (old.key != key) continue;
    if (old.text != textCp1252 || old.color != color) b.changed = true;
    old.text = textCp1252;
    old.color = color;
    old.untilMicros = untilMicros;
    return;
  }
  b.notices.push_back(Notice{key, textCp1252, color, untilMicros});
  b.changed = true;
}

void RemoveNotice(NoticeBoard& b, const std::string& key) {
  const auto gone = std::remove_if(b.notices.begin(), b.notices.end(),
                                   [&](const Notice& n) { return n.key == key; });
  if (gone == b.notices.end()) return;
  b.notices.erase(gone, b.notices.end());
  b.changed = true;
}

bool NoticesDue(const NoticeBoard& b, std::int64_t now) {
  if (b.changed) return true;
  return std::any_of(b.notices.begin(), b.notices.end(),
                     [&](const Notice& n) { return n.untilMicros != 0 && n.untilMicros <= now; });
}

const Canvas& ComposeNotices(NoticeBoard& b, const Canvas& picture, std::vector<Rect>& rects,
                             std::int64_t now) {
  const auto over = std::remove_if(b.notices.begin(), b.notices.end(), [&](const Notice& n) {
    return n.untilMicros != 0 && n.untilMicros <= now;
  });
  if (over != b.notices.end()) {
    b.notices.erase(over, b.notices.end());
    b.changed = true;
  }
  if (b.notices.empty() && b.shown.empty()) {
    // Nothing over the picture: it is shown as it is, and the copy falls behind.
    b.changed = false;
    b.composedCurrent = false;
    return picture;
  }
  const Font& font = NoticeFont();
  // Laid out into storage the board keeps: a notice may stand through every step.
  std::vector<Rect>& laid = b.laid;
  std::vector<Rect>& boxes = b.boxes;
  LayOut(font, picture.width, picture.height, b.notices, laid, boxes);
  // A notice changed, came or went: every box is drawn anew over the picture. Otherwise the
  // copy still shows each box except where the picture changed under it.
  const bool relaid = b.changed || boxes != b.shown;
  const std::size_t changedUnder = rects.size();
  bool fresh = false;
  if (!b.composedCurrent || b.composed.width != picture.width ||
      b.composed.height != picture.height) {
    // Outside the changed rectangles the window shows the picture: the copy starts as it.
    b.composed.width = picture.width;
    b.composed.height = picture.height;
    b.composed.pixels = picture.pixels;
    b.composedCurrent = true;
    fresh = true;
  } else {
    for (const Rect& r : rects) CopyRect(b.composed, picture, r);
    if (relaid) {
      for (const Rect& r : b.shown) CopyRect(b.composed, picture, r);
    }
  }
  if (relaid) {
    for (const Rect& r : b.shown) {
      const Rect c = Intersect(r, {0, 0, picture.width, picture.height});
      if (!c.Empty()) rects.push_back(c);
    }
    for (const Rect& r : boxes) {
      const bool again = std::any_of(b.shown.begin(), b.shown.end(),
                                     [&](const Rect& o) { return o == r; });
      if (!r.Empty() && !again) rects.push_back(r);
    }
  }
  for (std::size_t i = 0; i < b.notices.size(); ++i) {
    const bool covered = std::any_of(rects.begin(), rects.begin() + static_cast<std::ptrdiff_t>(changedUnder),
                                     [&](const Rect& r) { return Overlap(r, laid[i]); });
    if (fresh || relaid || covered)
      DrawNotice(b.composed, font, b.notices[i], laid[i], TextRoom(picture.width));
  }
  b.composed.TakeDirty();  // nobody presents the copy's own marks
  b.shown.swap(boxes);
  b.changed = false;
  return b.composed;
}

}  // namespace kernel
