// Recording the client area as an animated GIF, a frame per step or per few fast steps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gif/film.h"
#include "kernel/drawing/snapshot.h"
#include "kernel/drawing/surface.h"

namespace kernel {

struct RecorderState {
  std::unique_ptr<gif::Film> film;  // open while recording
  std::string path;
  std::string caption;   // the caption text the recording set
  int width = 0, height = 0;
  Canvas* watched = nullptr;  // the canvas whose changes the recording follows
  int canvasWidth = 0, canvasHeight = 0;  // its size at the last frame
  std::string finished;  // the file of the last recording completed
  int pendingMs = 0;     // film time gathered since the last frame written
  bool firstFrame = true;
  bool stepsPending = false;  // steps made since the last frame written
  // A frame's places and colour lookup, kept from frame to frame.
  std::vector<Rect> drawn;
  std::vector<kernel::Rect> areas;
  std::unique_ptr<PaletteLookup> lookup;
};

// Starts recording the surface into `path`; `caption` then says so. Throws IoError with a
// German message naming the file (nothing is left behind then).
void StartRecording(RecorderState& r, Surface& s, const std::string& path);
bool Recording(const RecorderState& r);

// Film delays are the step time in hundredths of a second, rounded, at least this much;
// faster steps are gathered into one frame that shows the picture after the last of them.
constexpr int kMinFrameDelay = 2;

// A step that took `ms` milliseconds has drawn its picture. Writes a frame when enough
// time has gathered. A failure stops the recording, removes the file and throws IoError.
void RecordStep(RecorderState& r, Surface& s, int ms);

// Writes what is still pending and finishes the file (then named in `finished`). A failure
// removes it and throws.
void StopRecording(RecorderState& r, Surface& s);
// Stops without a file. Never throws.
void AbortRecording(RecorderState& r) noexcept;

// The delay in hundredths of a second a single step of `ms` gets (at least kMinFrameDelay).
int FrameDelayFor(int ms);

}  // namespace kernel
