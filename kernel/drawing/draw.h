// Shapes on the drawing surface in screen pixels.
#pragma once

#include <string>

#include "kernel/drawing/surface.h"

namespace kernel {

struct Point {
  int x = 0, y = 0;
};

// The whole screen in the window colour.
void ClearScreen(Surface& s);
void DrawLine(Surface& s, int x1, int y1, int x2, int y2, int color);
void FillBar(Surface& s, int x, int y, int width, int height);
void FillPolygon(Surface& s, int count, const Point* points);
void DrawEllipse(Surface& s, int x, int y, int rx, int ry);
// The bitmap's top-left corner at (x, y), or centred on the surface.
void ShowBitmapFile(Surface& s, const std::string& path, int x, int y, bool centred = false);

}  // namespace kernel
