/*
 * Plays a script of events against a clock that moves only when the program sleeps or waits, and
 * records what the program shows. The Push helpers queue events; SleepMicros and WaitEvent move
 * the clock through Advance; PollEvent compares the clock with the front of the queue and hands
 * out one event at a time. Polling leaves the clock where it is, so a loop has to sleep or wait
 * before later events come due. Presents and dialogs open no real window: they store pixels and
 * arguments in public members for a test to read.
 */
#include "kernel/backend/headless_backend.h"

#include <algorithm>

#include "kernel/backend/backend.h"

namespace kernel {

namespace {
bool IsInput(const Event& e) { return e.IsKeyboard() || e.IsMouse(); }
}  // namespace

// The client area starts as large as the screen. clientW_ and clientH_ are initialised from the
// screen members, which must therefore stay declared before them.
HeadlessBackend::HeadlessBackend(int w, int h)
    : screenW_(std::max(w, 0)), screenH_(std::max(h, 0)), clientW_(screenW_), clientH_(screenH_) {}

void HeadlessBackend::Push(const Event& e, std::int64_t at) {
  script_.push_back({e, at, pendingPause_});
  pendingPause_ = 0;
}

void HeadlessBackend::PushKey(int vk, std::uint8_t modifiers, WindowId w, std::int64_t at) {
  Event e;
  e.type = Event::Type::KeyDown;
  e.window = w;
  e.key = vk;
  e.modifiers = modifiers;
  Push(e, at);
}

void HeadlessBackend::PushText(const std::string& text, WindowId w, std::int64_t at) {
  Event e;
  e.type = Event::Type::Text;
  e.window = w;
  e.text = text;
  Push(e, at);
}

void HeadlessBackend::PushQuit(std::int64_t at) {
  Event e;
  e.type = Event::Type::Quit;
  Push(e, at);
}

void HeadlessBackend::PushMouse(Event::Type type, int x, int y, std::uint8_t buttons,
                                std::uint8_t button, WindowId w, std::int64_t at) {
  Event e;
  e.type = type;
  e.window = w;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  e.button = button;
  Push(e, at);
}

// Pauses add up until the next Push takes them: two of 50'000 make that event wait 100'000.
void HeadlessBackend::PushPause(std::int64_t micros) { pendingPause_ += std::max<std::int64_t>(micros, 0); }

void HeadlessBackend::PushResize(int w, int h, std::int64_t at) {
  Event e;
  e.type = Event::Type::Resize;
  e.x = w;
  e.y = h;
  Push(e, at);
}

void HeadlessBackend::SetClientSize(int w, int h) {
  clientW_ = std::max(w, 0);
  clientH_ = std::max(h, 0);
}

// atMicros is a reading of the clock, which starts at 1'000'000, so the default of 0 holds nothing
// back. After a delivery at 1'200'000, an event with a pause of 50'000 is due at 1'250'000.
std::int64_t HeadlessBackend::DueMicros(const Scripted& s) const {
  return std::max(s.atMicros, lastDeliveredMicros_ + s.afterPreviousMicros);
}

bool HeadlessBackend::Deliverable(const Scripted& s) const {
  if (now_ < DueMicros(s)) return false;
  if (!IsInput(s.event)) return true;
  if (s.event.window == WindowId::Dialog) return dialogShown || !s.event.IsKeyboard();
  return !dialogShown;
}

void HeadlessBackend::Advance(std::int64_t us) {
  // At least one microsecond passes per call, so a loop of zero-length sleeps still reaches the
  // time limit.
  now_ += std::max<std::int64_t>(us, 1);
  // Past the limit every poll is a quit; a loop that keeps sleeping without polling
  // is stopped here.
  if (now_ - kStartMicros > timeLimitMicros + 1'000'000) {
    timedOut = true;
    throw ProgramTerminated{};
  }
}

void HeadlessBackend::SleepMicros(std::int64_t us) { Advance(us); }

bool HeadlessBackend::PollEvent(Event& e) {
  if (now_ - kStartMicros >= timeLimitMicros) {
    timedOut = true;
    e = Event{};
    return true;
  }
  if (closeBox_ && dialogShown) {
    closeBox_ = false;
    e = Event{};
    e.type = Event::Type::KeyDown;
    e.window = WindowId::Dialog;
    e.key = kVkReturn;
    return true;
  }
  if (!script_.empty()) {
    const Scripted& s = script_.front();
    if (Deliverable(s)) {
      // Copied before pop_front, which destroys the entry that s refers to.
      e = s.event;
      script_.pop_front();
      // The time of delivery, not the due time, so a following pause counts from when the program
      // got the event.
      lastDeliveredMicros_ = now_;
      if (e.type == Event::Type::Resize && e.window == WindowId::Main) SetClientSize(e.x, e.y);
      return true;
    }
    // The event stays in the queue, so later polls answer quit as well while its window still
    // holds it back.
    if (now_ >= DueMicros(s) && now_ - DueMicros(s) > stallLimitMicros) {
      stalled = true;
      e = Event{};
      return true;
    }
    return false;
  }
  if (quitWhenScriptDone && now_ >= lastDeliveredMicros_ + quitDelayMicros) {
    e = Event{};
    return true;
  }
  return false;
}

void HeadlessBackend::WaitEvent(std::int64_t timeout) {
  std::int64_t target = now_ + std::max<std::int64_t>(timeout, 0);
  if (!script_.empty()) {
    const std::int64_t due = DueMicros(script_.front());
    // An event already due but held back by its window does not shorten the wait; otherwise the
    // clock would creep on by one microsecond per call.
    if (due > now_ && due < target) target = due;
  }
  Advance(target - now_);
}

void HeadlessBackend::ScreenSize(int& w, int& h) {
  w = screenW_;
  h = screenH_;
}

void HeadlessBackend::OpenMainWindow() { mainWindowOpen = true; }

void HeadlessBackend::MainClientSize(int& w, int& h) {
  w = clientW_;
  h = clientH_;
}

void HeadlessBackend::MainClientOrigin(int& x, int& y) {
  x = 0;
  y = 0;
}

void HeadlessBackend::SetMainCaption(const std::string& c) {
  mainCaption = c;
  ++captionSets;
}

void HeadlessBackend::CopyToScreen(const Canvas& canvas, Rect r) {
  if (screen.width != canvas.width || screen.height != canvas.height)
    screen.Resize(canvas.width, canvas.height, MakeColor(255, 255, 255));
  // Clipped first, as the iterators below must stay inside both pixel arrays.
  r = Intersect(r, {0, 0, canvas.width, canvas.height});
  for (int y = r.y; y < r.Bottom(); ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width);
    std::copy(canvas.pixels.begin() + static_cast<std::ptrdiff_t>(row + r.x),
              canvas.pixels.begin() + static_cast<std::ptrdiff_t>(row + r.Right()),
              screen.pixels.begin() + static_cast<std::ptrdiff_t>(row + r.x));
  }
}

void HeadlessBackend::PresentMain(const Canvas& canvas, Rect r) {
  ++presents;
  lastPresent = r;
  lastPresentMicros = now_;
  CopyToScreen(canvas, r);
}

void HeadlessBackend::PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) {
  if (rects.empty()) return;
  ++presents;
  lastPresentMicros = now_;
  Rect box = rects.front();
  for (const Rect& r : rects) {
    box = Union(box, r);
    CopyToScreen(canvas, r);
  }
  lastPresent = box;
}

void HeadlessBackend::ShowDialog(int x, int y, int w, int h, const std::string& caption) {
  dialogShown = true;
  ++dialogShows;
  dialogX = x;
  dialogY = y;
  dialogW = w;
  dialogH = h;
  dialogCaption = caption;
}

void HeadlessBackend::PresentDialog(const Canvas& canvas) { lastDialogFrame = canvas; }

void HeadlessBackend::HideDialog() { dialogShown = false; }

void HeadlessBackend::ShowError(const std::string& title, const std::string& m) {
  errorTitles.push_back(title);
  errors.push_back(m);
}

void HeadlessBackend::ErrorReported(const std::string& title, const std::string& m, bool boxShown) {
  errorTitles.push_back(title);
  errors.push_back(m);
  // Only arms the Enter; PollEvent delivers it once a dialog is shown, ahead of the script.
  if (boxShown && closeMessageBoxes) closeBox_ = true;
}

}  // namespace kernel
