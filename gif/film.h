// Animated GIF89a writer: a global colour table, loop for ever, and frames that each
// replace a rectangle of the previous picture after their delay. Knows nothing of screens.
#pragma once

#include <string>

#include "gif/gif.h"
#include "gif/lzw.h"

namespace gif {

class Film {
 public:
  Film();
  ~Film();  // a film not finished is removed
  Film(const Film&) = delete;
  Film& operator=(const Film&) = delete;

  // Creates the temporary file beside `path` and writes the header, the colour table and the
  // loop extension. width and height: 1 .. kMax*.
  // Throws kernel::IoError with a German message naming the file; then nothing is left.
  void Begin(const std::string& path, int width, int height, const ColorTable& colors);
  // A frame shown for delay hundredths of a second: the rectangle at (x, y) of size
  // width x height (inside the picture), its rows taken from `rows` at the same place.
  // A failure throws as above and discards the film.
  void AddFrame(int x, int y, int width, int height, int delay, const RowSource& rows);
  // Writes the trailer and gives the file its name. A failure throws and discards the film.
  void Finish();
  // Removes the unfinished film. Never throws.
  void Discard() noexcept;

  bool IsOpen() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  int FrameCount() const { return frames_; }

 private:
  CoderPtr coder_;
  int width_ = 0, height_ = 0;
  int frames_ = 0;
};

}  // namespace gif
