// GIF87a writer: one 8-bit image, a global colour table, LZW data. Knows nothing of screens.
#pragma once

#include <string>

#include "gif/types.h"

namespace gif {

// The kernel's sixteen base colours, repeated over the 256 entries.
ColorTable DefaultColorTable();

struct SaveOptions {
  CodeObserver codeObserver;  // empty: no one watches
  // The largest picture saved, taken as 1 .. kMax*: a larger rectangle keeps its top left
  // part this big. Below the format's own limit only for tests that crop small pictures.
  int maxWidth = kMaxWidth;
  int maxHeight = kMaxHeight;
};

// Writes the rectangle (inclusive corners, cropped to kMaxWidth x kMaxHeight, or to the
// options' limits, from its top left) as a GIF file with the colour table `colors`, its rows taken from `rows`. The file
// appears under `path` only when it is complete; on failure nothing is left behind, an
// existing file is kept, and a std::runtime_error with a German message naming the file
// is thrown.
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2,
                 const ColorTable& colors, const RowSource& rows);
void SaveGifRect(const std::string& path, int x1, int y1, int x2, int y2,
                 const ColorTable& colors, const RowSource& rows, const SaveOptions& options);

}  // namespace gif
