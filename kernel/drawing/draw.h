// Shapes on the drawing surface in screen pixels.
#pragma once

#include <string>

namespace kernel {

struct Point {
  int x = 0, y = 0;
};

void ClearScreen();
void DrawLine(int x1, int y1, int x2, int y2, int color);
void FillBar(int x, int y, int width, int height);
void FillPolygon(int count, const Point* points);
void DrawEllipse(int x, int y, int rx, int ry);
void ShowBitmapFile(const std::string& path, int x, int y);

}  // namespace kernel
