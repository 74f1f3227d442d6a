// Animated GIF89a writer: loop for ever, and frames that each replace a rectangle of the
// previous picture after their delay. Knows nothing of screens.
//
// Written small: the colour table holds only the colours the film shows, in the order that
// lets each frame's codes start as narrow as its own colours allow; each frame holds only
// the rectangle of the pixels that changed, and within it the unchanged ones are
// transparent. Which colours the frames share is known only at the end, so the frames gather
// in a temporary file beside the target (held nowhere else), and the film is written from
// it, the colours renumbered, when it finishes. Finish reads that file twice and keeps only
// a summary per set of colours the frames show and the set of each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/rect.h"
#include "gif/gif.h"
#include "gif/lzw.h"

namespace gif {

class Film {
 public:
  Film();
  ~Film();  // a film not finished is removed
  Film(const Film&) = delete;
  Film& operator=(const Film&) = delete;

  // Creates the temporary file beside `path` and takes the size and the colours: a pixel of
  // index i shows colors[i]. width and height: 1 .. kMax*.
  // Throws kernel::IoError with a German message naming the file; then nothing is left.
  void Begin(const std::string& path, int width, int height, const ColorTable& colors);
  // A frame shown for delay hundredths of a second: the rectangle at (x, y) of size
  // width x height (inside the picture) now shows the rows taken from `rows` at the same
  // place. The first frame is written whole; a later one only where it changes the picture
  // (at least one pixel, so that it still carries its delay).
  // A failure throws as above and discards the film.
  void AddFrame(int x, int y, int width, int height, int delay, const RowSource& rows);
  // The same for several rectangles (they may overlap); the picture outside them stays.
  void AddFrame(std::span<const kernel::Rect> areas, int delay, const RowSource& rows);
  // Writes the film under its name. A failure throws and discards the film; a temporary
  // file that does not read back as it was written is reported as an input/output error.
  void Finish();
  // Removes the unfinished film. Never throws.
  void Discard() noexcept;

  bool IsOpen() const;

 private:
  // A picture of colour indices; a large one taken straight from the system, so that its
  // megabytes go back whole when the film ends.
  class Picture {
   public:
    Picture() = default;
    ~Picture() { Release(); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    void Allocate(std::size_t bytes);
    void Release() noexcept;
    std::uint8_t* data() { return data_; }

   private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // The entry of colour `index` in compact_. Inline, as it is taken for every pixel: a call
  // there costs the fuzz build dearly.
  [[gnu::always_inline]] int CompactIndex(int index) {
    const int c = compactOf_[index];
    return c >= 0 ? c : AddCompact(index);
  }
  int AddCompact(int index);
  void WriteFrame(std::span<const kernel::Rect> areas, int delay, const RowSource& rows);

  CoderPtr coder_;  // the frames, in the temporary file
  CoderPtr trial_;  // a small frame's data, tried before it is written
  ColorTable given_{};
  ColorTable compact_{};       // the colours used, in the order they first appeared
  std::int16_t compactOf_[256];  // index in given_ -> in compact_; -1 not used yet
  int compactCount_ = 0;
  Picture shown_;         // the picture the frames so far make, indices into given_
  Picture next_;          // the rows of the frame being added
  std::vector<kernel::Rect> areas_;  // the frame's, inside the picture
  std::unique_ptr<std::uint8_t[]> either_;  // a row: the other index each pixel may be written as
  // A small frame's rows, filled once for all the ways it is tried, then its other indices
  // at the two code sizes; kTrialArea pixels each.
  std::unique_ptr<std::uint8_t[]> filled_;
  std::vector<std::uint8_t> data_, tried_;  // the coded frame: the shortest so far, the last tried
  int width_ = 0, height_ = 0;
  int frames_ = 0;
};

}  // namespace gif
