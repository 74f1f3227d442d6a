#include "kernel/window/notices.h"

#include <algorithm>

namespace kernel {

namespace {

constexpr int kMargin = 8;    // from the picture's top and right edges
constexpr int kPadX = 6, kPadY = 3;
constexpr int kGap = 4;       // between two boxes
constexpr Color kBoxColor = MakeColor(40, 40, 40);
constexpr Color kFrameColor = MakeColor(150, 150, 150);

Rect Clip(const Rect& r, int width, int height) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool SameRect(const Rect& p, const Rect& q) {
  return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h;
}

bool SameBoxes(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

void CopyRect(Canvas& to, const Canvas& from, Rect r) {
  r = Clip(r, std::min(to.width, from.width), std::min(to.height, from.height));
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Color* src = from.pixels.data() + static_cast<std::ptrdiff_t>(y) * from.width + r.x;
    std::copy(src, src + r.w, to.pixels.data() + static_cast<std::ptrdiff_t>(y) * to.width + r.x);
  }
}

// The box as laid out, before clipping: drawing clips itself.
void DrawNotice(Canvas& c, const Font& font, const Notice& n, const Rect& box) {
  c.FillRect(box.x, box.y, box.x + box.w, box.y + box.h, kFrameColor);
  c.FillRect(box.x + 1, box.y + 1, box.x + box.w - 1, box.y + box.h - 1, kBoxColor);
  DrawTextRaw(c, font, box.x + kPadX, box.y + kPadY, n.text, n.color, nullptr);
}

// The boxes as laid out (drawing clips itself) and as clipped to the picture.
void LayOut(const Font& font, int width, int height, const std::vector<Notice>& notices,
            std::vector<Rect>& laid, std::vector<Rect>& boxes) {
  laid.clear();
  int top = kMargin;
  const int h = TextHeight(font) + 2 * kPadY;
  for (const Notice& n : notices) {
    const int w = TextWidth(font, n.text) + 2 * kPadX;
    laid.push_back({width - kMargin - w, top, w, h});
    top += h + kGap;
  }
  boxes.clear();
  for (const Rect& r : laid) boxes.push_back(Clip(r, width, height));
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
  const bool relaid = b.changed || !SameBoxes(boxes, b.shown);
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
      const Rect c = Clip(r, picture.width, picture.height);
      if (!c.Empty()) rects.push_back(c);
    }
    for (const Rect& r : boxes) {
      const bool again = std::any_of(b.shown.begin(), b.shown.end(),
                                     [&](const Rect& o) { return SameRect(o, r); });
      if (!r.Empty() && !again) rects.push_back(r);
    }
  }
  const auto overlaps = [](const Rect& p, const Rect& q) {
    return p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
  };
  for (std::size_t i = 0; i < b.notices.size(); ++i) {
    const bool covered = std::any_of(rects.begin(), rects.begin() + static_cast<std::ptrdiff_t>(changedUnder),
                                     [&](const Rect& r) { return overlaps(r, laid[i]); });
    if (fresh || relaid || covered) DrawNotice(b.composed, font, b.notices[i], laid[i]);
  }
  b.composed.TakeDirty();  // nobody presents the copy's own marks
  b.shown.swap(boxes);
  b.changed = false;
  return b.composed;
}

}  // namespace kernel
