// The backend in a web page: two canvases, the page's key and mouse events, waits that
// give the browser its turn (the program's loops suspend through Asyncify).
#include "web/web_backend.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/cp1252.h"

// ---- the page side, in web/io_page.js ----

EM_JS(void, io_init, (), { IoWeb.init(); });
EM_JS(double, io_now, (int spun), { return IoWeb.now(spun !== 0); });
EM_JS(int, io_client_width, (), { return IoWeb.clientW; });
EM_JS(int, io_client_height, (), { return IoWeb.clientH; });
EM_JS(void, io_set_client_size, (int w, int h), { IoWeb.setClientSize(w, h); });
EM_JS(int, io_poll, (int* fields, char* text, int textCap), {
  var e = IoWeb.events.shift();
  if (!e) return 0;
  var f = [e.type, e.window | 0, e.key | 0, e.mods | 0, e.x | 0, e.y | 0, e.buttons | 0, e.button | 0,
           e.touch ? 1 : 0];
  for (var i = 0; i < f.length; ++i) HEAP32[(fields >> 2) + i] = f[i];
  stringToUTF8(e.text || "", text, textCap);
  return 1;
});
EM_ASYNC_JS(void, io_sleep, (double ms), { await IoWeb.sleep(ms); });
EM_ASYNC_JS(void, io_wait_event, (double ms), { await IoWeb.waitEvent(ms); });
EM_JS(int, io_frame_wanted, (), { return IoWeb.frameWanted ? 1 : 0; });
EM_JS(void, io_frame_done, (), {
  IoWeb.frameWanted = false;
  IoWeb.hasPending = false;
});
EM_JS(void, io_request_frame, (), { IoWeb.requestFrame(); });
EM_JS(void, io_put, (int dialog, const void* ptr, int x, int y, int w, int h), {
  IoWeb.put(dialog ? 'io-dialog' : 'io-main', ptr, x, y, w, h);
});
EM_JS(void, io_set_title, (const char* utf8), { document.title = UTF8ToString(utf8); });
EM_JS(void, io_show_dialog, (int x, int y, int w, int h, const char* caption), {
  IoWeb.showDialog(x, y, w, h, UTF8ToString(caption));
});
EM_JS(void, io_hide_dialog, (), { IoWeb.hideDialog(); });
EM_JS(void, io_show_error, (const char* title, const char* message), {
  IoWeb.showError(UTF8ToString(title), UTF8ToString(message));
});
EM_JS(void, io_download, (const char* name, const void* ptr, int size), {
  IoWeb.download(UTF8ToString(name), ptr, size);
});

namespace kernel {

namespace {

// Canvas pixels are R, G, B, A bytes; ours are 0x00RRGGBB words. Two pixels at a time: at
// 60 frames a second this loop is a good part of the page's work.
void ToRgba(const Canvas& canvas, Rect r, std::vector<std::uint32_t>& out) {
  out.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) + 1);
  std::uint32_t* dst = out.data();
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Color* src = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width + r.x;
    int x = 0;
    for (; x + 1 < r.w; x += 2) {
      std::uint64_t two;
      std::memcpy(&two, src + x, sizeof two);
      two = ((two & 0x000000FF000000FFull) << 16) | ((two >> 16) & 0x000000FF000000FFull) |
            (two & 0x0000FF000000FF00ull) | 0xFF000000FF000000ull;
      std::memcpy(dst, &two, sizeof two);
      dst += 2;
    }
    if (x < r.w) {
      const Color c = src[x];
      *dst++ = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
  }
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WebBackend::WebBackend() {
  // The C library starts with a mask that takes every permission away, so new files (the
  // snapshots) could not be read back; a desktop session's usual mask instead.
  ::umask(022);
  io_init();
}

std::int64_t WebBackend::NowMicros() {
  const bool spun = spun_;
  spun_ = false;
  return static_cast<std::int64_t>(io_now(spun ? 1 : 0) * 1000.0);
}

void WebBackend::SleepMicros(std::int64_t us) {
  // A zero sleep is the spinning end of a wait: the page gets its turn only now and then,
  // since every turn costs far more than the few microseconds the spin needs.
  // A timer shorter than the browser's clamp (about 4 ms) would sleep the whole clamp: such a
  // sleep is spun like the end of a wait, which the caller's loop repeats until it is over.
  // The turn lasts a few hundred µs, more when the page paints a frame: taken in the last
  // microseconds of a wait it lengthens the wait (a step at a short frame delay) by all of
  // that, taken where the wait has room left it costs nothing. So a due turn waits for a wait
  // with room, unless it is overdue by another kSpinYieldMicros.
  const std::int64_t room = us;  // the caller has this long left at least
  if (us < kTimerClampMicros) us = 0;
  spun_ = true;  // since the caller's last reading only its wait loop ran
  const std::int64_t now = NowMicros();
  const std::int64_t due = room >= kYieldRoomMicros ? kSpinYieldMicros : 2 * kSpinYieldMicros;
  if (us <= 0 && now - lastYieldMicros_ < due) {
    spun_ = true;
    return;
  }
  io_sleep(us <= 0 ? 0.0 : us / 1000.0);
  lastYieldMicros_ = NowMicros();  // the page's turn took an unknown time
  spun_ = true;
}

bool WebBackend::PollEvent(Event& e) {
  int f[9];
  char text[64];
  if (!io_poll(f, text, sizeof text)) return false;
  idleWaits_ = 0;
  e = Event{};
  e.type = static_cast<Event::Type>(f[0]);
  e.window = f[1] ? WindowId::Dialog : WindowId::Main;
  e.key = f[2];
  e.modifiers = static_cast<std::uint8_t>(f[3]);
  e.x = f[4];
  e.y = f[5];
  e.buttons = static_cast<std::uint8_t>(f[6]);
  e.button = static_cast<std::uint8_t>(f[7]);
  e.touch = f[8] != 0;
  if (e.type == Event::Type::Text) {
    e.text = Utf8ToCp1252(text, /*dropUnmapped=*/true);
    if (e.text.empty()) return PollEvent(e);
  } else if (e.type == Event::Type::Resize) {
    io_set_client_size(e.x, e.y);
    pending_.clear();  // the canvas is cleared; the kernel presents it whole
  }
  return true;
}

void WebBackend::WaitEvent(std::int64_t timeoutMicros) {
  // The kernel waits only after presenting: a consistent picture to show.
  FlushIfFrameWanted();
  if (timeoutMicros <= 0) return;
  // Ticks that drew nothing for a while (a pause, a question waiting for its answer) need
  // not wake the page every millisecond: input still ends the wait at once.
  if (++idleWaits_ > kIdleWaits) timeoutMicros = std::max<std::int64_t>(timeoutMicros, kIdleWaitMicros);
  io_wait_event(timeoutMicros / 1000.0);
  lastYieldMicros_ = NowMicros();
  FlushIfFrameWanted();
}

void WebBackend::ScreenSize(int& w, int& h) {
  w = io_client_width();
  h = io_client_height();
}

void WebBackend::OpenMainWindow() { io_set_client_size(io_client_width(), io_client_height()); }

void WebBackend::MainClientSize(int& w, int& h) {
  w = io_client_width();
  h = io_client_height();
}

void WebBackend::MainClientOrigin(int& x, int& y) { x = y = 0; }

void WebBackend::SetMainCaption(const std::string& cp1252) {
  io_set_title(Cp1252ToUtf8(cp1252).c_str());
}

void WebBackend::PresentMain(const Canvas& canvas, Rect r) { PresentMainRects(canvas, {r}); }

void WebBackend::PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) {
  idleWaits_ = 0;
  canvas_ = &canvas;
  for (const Rect& r : rects) {
    if (r.Empty()) continue;
    // Past a short list one copy of the whole box costs less than many small ones.
    if (pending_.size() >= kMaxPendingRects) {
      Rect box = r;
      for (const Rect& p : pending_) box = Union(box, p);
      pending_.assign(1, box);
    } else {
      pending_.push_back(r);
    }
  }
  io_request_frame();
  FlushIfFrameWanted();
}

void WebBackend::FlushIfFrameWanted() {
  if (!canvas_ || pending_.empty() || !io_frame_wanted()) return;
  const int w = std::min(canvas_->width, io_client_width());
  const int h = std::min(canvas_->height, io_client_height());
  io_frame_done();
  for (const Rect& p : pending_) {
    const Rect r = Intersect(p, {0, 0, w, h});
    if (r.Empty()) continue;
    ToRgba(*canvas_, r, rgba_);
    io_put(0, rgba_.data(), r.x, r.y, r.w, r.h);
  }
  pending_.clear();
}

void WebBackend::ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) {
  io_show_dialog(x, y, std::max(w, 1), std::max(h, 1), Cp1252ToUtf8(captionCp1252).c_str());
}

void WebBackend::PresentDialog(const Canvas& canvas) {
  idleWaits_ = 0;
  const Rect r{0, 0, canvas.width, canvas.height};
  if (r.Empty()) return;
  ToRgba(canvas, r, rgba_);
  io_put(1, rgba_.data(), 0, 0, r.w, r.h);
}

void WebBackend::HideDialog() { io_hide_dialog(); }

void WebBackend::ShowError(const std::string& titleCp1252, const std::string& messageCp1252) {
  io_show_error(Cp1252ToUtf8(titleCp1252).c_str(), Cp1252ToUtf8(messageCp1252).c_str());
}

void WebBackend::FileWritten(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<char> bytes;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return;
  io_download(BaseName(path).c_str(), bytes.data(), static_cast<int>(bytes.size()));
  // The page's memory is no folder to keep snapshots in: the download has them now.
  std::remove(path.c_str());
}

}  // namespace kernel
