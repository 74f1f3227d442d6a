// The framebuffer the kernel owns: every primitive draws here, every read reads here.
// The backend only shows it. Pixels are 0x00RRGGBB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/rect.h"

namespace kernel {

using Color = std::uint32_t;

constexpr Color MakeColor(int r, int g, int b) {
  return (static_cast<Color>(r & 0xFF) << 16) | (static_cast<Color>(g & 0xFF) << 8) |
         static_cast<Color>(b & 0xFF);
}
constexpr int ColorRed(Color c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int ColorGreen(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ColorBlue(Color c) { return static_cast<int>(c & 0xFF); }

enum class PenStyle { Solid, Clear };
enum class BrushStyle { Solid, Clear };

// A surface with the drawing state of a window canvas: the primitives read pen, brush and
// font colour from here and put back what they change.
struct Canvas {
  int width = 0;
  int height = 0;
  // Row-major, width * height. A canvas emptied to 0 x 0 may keep its old pixels as storage for
  // its next size (Resize fills every pixel it gives): a vector grown from empty first clears
  // what is then filled, which where every store is checked costs a dialog's quarter megabyte.
  std::vector<Color> pixels;

  Color penColor = 0;
  PenStyle penStyle = PenStyle::Solid;
  Color brushColor = MakeColor(255, 255, 255);
  BrushStyle brushStyle = BrushStyle::Solid;
  Color fontColor = 0;

  // Union of everything changed since the last TakeDirty or TakeDirtyRects.
  Rect dirty;
  // The same changes as a short list of rectangles: a step changes a few small places far
  // apart, and presenting their bounding box would copy most of the screen. Each entry
  // also counts the pixels marked into it, so a thin diagonal line is kept as a chain of
  // small rectangles instead of growing into its bounding box.
  static constexpr int kMaxDirtyRects = 32;
  std::array<Rect, kMaxDirtyRects> dirtyRects{};
  std::array<long long, kMaxDirtyRects> dirtyMarked{};
  int dirtyCount = 0;
  int dirtyLast = 0;  // the entry marked last: the next mark is most likely beside it

  // The same changes once more while `watched`, for a film being recorded: it compares only
  // these places with its last frame.
  bool watched = false;
  std::array<Rect, kMaxDirtyRects> watchRects{};
  std::array<long long, kMaxDirtyRects> watchMarked{};
  int watchCount = 0;
  int watchLast = 0;

  // New size; the overlapping part keeps its pixels, the rest gets `fill`.
  void Resize(int w, int h, Color fill);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // The writers below are noexcept: a call then needs no exception path, which the browser
  // build pays for at every call.
  // Outside the surface: SetPixel does nothing, GetPixel gives 0.
  void SetPixel(int x, int y, Color c) noexcept;
  Color GetPixel(int x, int y) const;
  // Fills columns x0 .. x1-1 and rows y0 .. y1-1, clipped to the surface.
  void FillRect(int x0, int y0, int x1, int y1, Color c) noexcept;
  // The whole of `src` with its top-left corner at (x, y), clipped.
  void CopyFrom(const Canvas& src, int x, int y);
  // Row y from x0 to x1 inclusive, clipped, and not marked: for a shape that marks the box
  // of all its rows once.
  void FillRowUnmarked(long long y, long long x0, long long x1, Color c) noexcept;

  void MarkDirty(int x0, int y0, int x1, int y1) noexcept;  // half-open, clipped
  void MarkAllDirty() noexcept { MarkDirty(0, 0, width, height); }
  bool HasDirty() const { return !dirty.Empty(); }
  // The bounding box of the changes; forgets them.
  Rect TakeDirty();
  // The changes as at most kMaxDirtyRects rectangles (they may overlap); forgets them.
  // A single bounding box when that covers no more pixels than the list.
  std::vector<Rect> TakeDirtyRects();
  // The same into `list`, whose storage a caller that presents every step keeps.
  void TakeDirtyRects(std::vector<Rect>& list);
  // The changes marked while watched since the last call (at most kMaxDirtyRects
  // rectangles, they may overlap), into `list`; forgets them.
  void TakeWatchedRects(std::vector<Rect>& list);
};

}  // namespace kernel
