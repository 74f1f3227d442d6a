// Placeholder until the module is written.
#include "kernel/headless_backend.h"
namespace kernel {
// Screen and client area start at the same size; SetClientSize later changes the client area
// alone.
HeadlessBackend::HeadlessBackend(int w, int h) : screenW_(w), screenH_(h), clientW_(w), clientH_(h) {}
// Events are kept in the order they are pushed and are not sorted by their time.
void HeadlessBackend::Push(const Event& e, std::int64_t at) { script_.push_back({e, at}); }
void HeadlessBackend::PushKey(int, std::uint8_t, WindowId, std::int64_t) {}
void HeadlessBackend::PushText(const std::string&, WindowId, std::int64_t) {}
void HeadlessBackend::PushQuit(std::int64_t) {}
void HeadlessBackend::SetClientSize(int w, int h) { clientW_ = w; clientH_ = h; }
// No real time passes: the virtual clock is moved on and the call returns at once.
void HeadlessBackend::SleepMicros(std::int64_t us) { now_ += us; }
bool HeadlessBackend::PollEvent(Event&) { return false; }
// Moves the clock by the full timeout, as a sleep would.
void HeadlessBackend::WaitEvent(std::int64_t t) { now_ += t; }
void HeadlessBackend::ScreenSize(int& w, int& h) { w = screenW_; h = screenH_; }
void HeadlessBackend::OpenMainWindow() {}
void HeadlessBackend::MainClientSize(int& w, int& h) { w = clientW_; h = clientH_; }
// With the origin at (0, 0), client and screen coordinates are the same.
void HeadlessBackend::MainClientOrigin(int& x, int& y) { x = 0; y = 0; }
void HeadlessBackend::SetMainCaption(const std::string& c) { mainCaption = c; }
void HeadlessBackend::PresentMain(const Canvas&, Rect) { ++presents; }
void HeadlessBackend::ShowDialog(int, int, int, int, const std::string&) {}
void HeadlessBackend::PresentDialog(const Canvas&) {}
void HeadlessBackend::HideDialog() {}
// Only the message is recorded; the title is dropped.
void HeadlessBackend::ShowError(const std::string&, const std::string& m) { errors.push_back(m); }
bool HeadlessBackend::Deliverable(const Scripted&) const { return true; }
}  // namespace kernel
