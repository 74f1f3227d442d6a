// A backend for tests: fixed screen, scripted events, a virtual clock. No display needed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kernel/backend/backend.h"

namespace kernel {

class HeadlessBackend : public Backend {
 public:
  // One scripted event. It is delivered once the virtual clock has reached atMicros and
  // its window is the one that takes input: keyboard events for the dialog wait until a
  // dialog is shown, events for the main window wait while a dialog is shown.
  // The script plays in order: an event that must wait holds back those after it.
  struct Scripted {
    Event event;
    std::int64_t atMicros = 0;
    // Also not before this long after the previous scripted event was delivered.
    std::int64_t afterPreviousMicros = 0;
  };

  // The virtual clock's reading when the backend is made.
  static constexpr std::int64_t kStartMicros = 1'000'000;

  HeadlessBackend(int screenWidth = 1280, int screenHeight = 1024);

  // Script helpers.
  void Push(const Event& e, std::int64_t atMicros = 0);
  void PushKey(int vk, std::uint8_t modifiers = 0, WindowId w = WindowId::Main,
               std::int64_t atMicros = 0);
  // Text as Windows-1252 bytes.
  void PushText(const std::string& text, WindowId w = WindowId::Main, std::int64_t atMicros = 0);
  void PushQuit(std::int64_t atMicros);
  // Mouse events; buttons are the kButton* bits held after the event, button the one
  // that changed (MouseDown/MouseUp).
  void PushMouse(Event::Type type, int x, int y, std::uint8_t buttons, std::uint8_t button = 0,
                 WindowId w = WindowId::Main, std::int64_t atMicros = 0);
  // The next pushed event waits this much virtual time after the one before it was
  // delivered (ticks keep running meanwhile): "press a key, let 50 ms of steps pass".
  void PushPause(std::int64_t micros);
  // Scripted events not yet delivered.
  std::size_t Pending() const { return script_.size(); }
  // When the script is used up, deliver a quit request (on by default, so runs end).
  bool quitWhenScriptDone = true;
  // How long the program runs on after the last scripted event before that quit.
  std::int64_t quitDelayMicros = 100'000;
  // Safety: past this much virtual time every poll is a quit request, and a sleep or
  // wait throws ProgramTerminated (a loop that never polls); timedOut then records it.
  std::int64_t timeLimitMicros = 3'600'000'000;
  bool timedOut = false;
  // Safety: a scripted event held back by its window this long (virtual time) past its
  // due time means the script does not fit the program: quit, and record stalled.
  std::int64_t stallLimitMicros = 60'000'000;
  bool stalled = false;

  // Sets the client size the main window reports (a window resize).
  void SetClientSize(int w, int h);
  // Scripts a window resize: on delivery the client size changes and a Resize event
  // tells the kernel.
  void PushResize(int w, int h, std::int64_t atMicros = 0);

  // What the backend saw.
  std::string mainCaption;
  long long captionSets = 0;        // SetMainCaption calls
  bool mainWindowOpen = false;
  int dialogShows = 0;               // ShowDialog calls
  bool dialogShown = false;
  int dialogX = 0, dialogY = 0, dialogW = 0, dialogH = 0;
  std::string dialogCaption;
  Canvas lastDialogFrame;
  std::vector<std::string> errors;  // messages of ShowError and ErrorReported
  // A user who closes each message box the kernel shows at once, with Enter; off, the
  // script closes them (a keyboard event for the dialog).
  bool closeMessageBoxes = true;
  std::vector<std::string> errorTitles;
  long long presents = 0;            // PresentMain and PresentMainRects calls
  Rect lastPresent;                 // rectangle of the last present (a list's bounding box)
  std::int64_t lastPresentMicros = 0;
  // What the window shows: the canvas's pixels as of their last present (white until then).
  Canvas screen;
  // What RefreshRate reports.
  int refreshRate = 60;
  std::string exePath = "/opt/io/Io";

  std::int64_t NowMicros() override { return now_; }
  void SleepMicros(std::int64_t us) override;
  bool PollEvent(Event& e) override;
  void WaitEvent(std::int64_t timeoutMicros) override;
  void ScreenSize(int& w, int& h) override;
  void OpenMainWindow() override;
  void MainClientSize(int& w, int& h) override;
  void MainClientOrigin(int& x, int& y) override;
  void SetMainCaption(const std::string& cp1252) override;
  void PresentMain(const Canvas& canvas, Rect r) override;
  void PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) override;
  int RefreshRate() override { return refreshRate; }
  void ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) override;
  void PresentDialog(const Canvas& canvas) override;
  void HideDialog() override;
  std::string ExecutablePath() override { return exePath; }
  void ShowError(const std::string& title, const std::string& message) override;
  void ErrorReported(const std::string& title, const std::string& message, bool boxShown) override;

 private:
  bool Deliverable(const Scripted& s) const;
  std::int64_t DueMicros(const Scripted& s) const;
  void Advance(std::int64_t us);
  void CopyToScreen(const Canvas& canvas, Rect r);
  int screenW_, screenH_, clientW_, clientH_;
  std::int64_t now_ = kStartMicros;
  std::int64_t lastDeliveredMicros_ = kStartMicros;
  std::int64_t pendingPause_ = 0;
  std::deque<Scripted> script_;
  bool closeBox_ = false;  // the Enter that closes a message box is due
};

}  // namespace kernel
