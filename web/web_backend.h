// The backend of the browser build: the main window is a canvas filling the page, the dialog
// a second canvas laid over it; waiting gives the browser its turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/backend/backend.h"
#include "kernel/drawing/bitmap.h"

namespace kernel {

class WebBackend : public Backend {
 public:
  WebBackend();

  std::int64_t NowMicros() override;
  void SleepMicros(std::int64_t us) override;
  bool PollEvent(Event& e) override;
  void WaitEvent(std::int64_t timeoutMicros) override;
  void ScreenSize(int& w, int& h) override;
  void OpenMainWindow() override;
  void MainClientSize(int& w, int& h) override;
  void MainClientOrigin(int& x, int& y) override;
  void SetMainCaption(const std::string& cp1252) override;
  // Collects the changed rectangle; it reaches the canvas at the next animation frame.
  void PresentMain(const Canvas& canvas, Rect r) override;
  void ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) override;
  void PresentDialog(const Canvas& canvas) override;
  void HideDialog() override;
  // The page's folder holds the program: names are relative to the working folder.
  std::string ExecutablePath() override { return "Io"; }
  void ShowError(const std::string& titleCp1252, const std::string& messageCp1252) override;
  void FileWritten(const std::string& path) override;
  void PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) override;

 private:
  // Copies what changed to the canvas when an animation frame has come since the last copy.
  void FlushIfFrameWanted();

  // Waits in a row with nothing presented or received; past kIdleWaits a wait lasts at
  // least kIdleWaitMicros.
  static constexpr int kIdleWaits = 100;
  static constexpr std::int64_t kIdleWaitMicros = 50'000;
  int idleWaits_ = 0;
  // A spinning wait gives the page a turn this often where the wait has kYieldRoomMicros
  // left, and at least every other such span.
  static constexpr std::int64_t kSpinYieldMicros = 2'000;
  static constexpr std::int64_t kYieldRoomMicros = 500;
  // Chained browser timers fire no sooner than this.
  static constexpr std::int64_t kTimerClampMicros = 5'000;
  std::int64_t lastYieldMicros_ = 0;
  // Nothing but a wait's spinning since the last reading of the clock (io_page.js's clock
  // then tells the time within a step of a coarse one).
  bool spun_ = false;
  const Canvas* canvas_ = nullptr;
  // Changed places not yet copied to the page; a step changes a few small ones far apart.
  static constexpr std::size_t kMaxPendingRects = 64;
  std::vector<Rect> pending_;
  std::vector<std::uint32_t> rgba_;
};

}  // namespace kernel
