// A backend for tests: fixed screen, scripted events, a virtual clock. No display needed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kernel/backend.h"

namespace kernel {

class HeadlessBackend : public Backend {
 public:
  // One scripted event. It is delivered once the virtual clock has reached atMicros and
  // its window is the one that takes input: keyboard events for the dialog wait until a
  // dialog is shown, events for the main window wait while a dialog is shown.
  struct Scripted {
    Event event;
    std::int64_t atMicros = 0;
  };

  HeadlessBackend(int screenWidth = 1280, int screenHeight = 1024);

  // Script helpers.
  void Push(const Event& e, std::int64_t atMicros = 0);
  void PushKey(int vk, std::uint8_t modifiers = 0, WindowId w = WindowId::Main,
               std::int64_t atMicros = 0);
  // Text as Windows-1252 bytes.
  void PushText(const std::string& text, WindowId w = WindowId::Main, std::int64_t atMicros = 0);
  void PushQuit(std::int64_t atMicros);
  // When the script is used up, deliver a quit request (on by default, so runs end).
  bool quitWhenScriptDone = true;

  // Sets the client size the main window reports (a window resize).
  void SetClientSize(int w, int h);

  // What the backend saw.
  std::string mainCaption;
  bool dialogShown = false;
  int dialogX = 0, dialogY = 0, dialogW = 0, dialogH = 0;
  std::string dialogCaption;
  Canvas lastDialogFrame;
  std::vector<std::string> errors;  // messages of ShowError
  long long presents = 0;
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
  void ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) override;
  void PresentDialog(const Canvas& canvas) override;
  void HideDialog() override;
  std::string ExecutablePath() override { return exePath; }
  void ShowError(const std::string& title, const std::string& message) override;

 private:
  bool Deliverable(const Scripted& s) const;
  int screenW_, screenH_, clientW_, clientH_;
  std::int64_t now_ = 1'000'000;
  std::deque<Scripted> script_;
};

}  // namespace kernel
