// Notices over the main window's picture: short lines of text the window lays over what it
// shows when it presents. They never enter the surface, so snapshots and films stay the
// picture; the backends are only handed the composed pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/drawing/canvas.h"
#include "kernel/drawing/text.h"

namespace kernel {

struct Notice {
  std::string key;   // which notice it is: showing one with the same key replaces it
  std::string text;  // Windows-1252
  Color color = MakeColor(255, 255, 255);
  std::int64_t untilMicros = 0;  // on the backend's clock; 0: until hidden
};

struct NoticeBoard {
  std::vector<Notice> notices;  // top to bottom, in the order they first came
  bool changed = false;         // shown differently from the last present
  std::vector<Rect> shown;      // the boxes the last present drew
  Canvas composed;              // the picture with the notices, as last handed to the backend
  bool composedCurrent = false;  // composed mirrors the picture outside its changed rectangles
  std::vector<Rect> laid, boxes;  // a present's layout: as laid out, and clipped
};

// The font of the notices.
const Font& NoticeFont();

// Adds the notice, or replaces the one with its key (its place in the stack stays). The
// replaced one keeps its string storage: the recording's and the information line's
// notices are put every step.
void PutNotice(NoticeBoard& b, const std::string& key, const std::string& textCp1252,
               Color color, std::int64_t untilMicros);
void RemoveNotice(NoticeBoard& b, const std::string& key);
// A notice has come, changed, gone or run out by `now`: the window must present.
bool NoticesDue(const NoticeBoard& b, std::int64_t now);

// What to hand the backend for the changed rectangles `rects` of `picture`: the picture
// itself while no notice shows or has to be taken away; otherwise the board's composed copy
// with the notices over it, and `rects` then also covers where notices appear and vanish.
// Notices whose time is over by `now` go first.
const Canvas& ComposeNotices(NoticeBoard& b, const Canvas& picture, std::vector<Rect>& rects,
                             std::int64_t now);

}  // namespace kernel
