// Real windows on SDL2: the main window shows the kernel's framebuffer through its window
// surface; the dialog is a second, framed window.
#include "kernel/backend/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/executable.h"
#include "kernel/backend/steady_clock.h"
#ifndef _WIN32
#include "kernel/backend/x11_errors.h"
#endif
#include "base/translate.h"

namespace kernel {

namespace {

// Without NumLock the keypad is a second set of cursor and editing keys.
int KeypadNavigationKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_4: return kVkLeft;
    case SDLK_KP_6: return kVkRight;
    case SDLK_KP_8: return kVkUp;
    case SDLK_KP_2: return kVkDown;
    case SDLK_KP_7: return kVkHome;
    case SDLK_KP_1: return kVkEnd;
    case SDLK_KP_9: return kVkPrior;
    case SDLK_KP_3: return kVkNext;
    case SDLK_KP_0: return kVkInsert;
    case SDLK_KP_PERIOD: return kVkDelete;
    // Zero sends VirtualKey on to its own tables. Keypad 5 and the operator keys end here, so they
    // give the same code with or without NumLock.
    default: return 0;
  }
}

// Gives the virtual-key code for an SDL key symbol, or 0 for a key the kernel has no use for. The
// keypad check has to come first: further down the same symbols become numpad digits whatever
// NumLock says.
int VirtualKey(SDL_Keycode sym, Uint16 mod) {
  if (!(mod & KMOD_NUM)) {
    if (const int vk = KeypadNavigationKey(sym)) return vk;
  }
  // SDL names letter keys by their lower-case character, virtual-key codes by the upper-case one:
  // SDLK_c gives 'A' + 2, which is 'C', whether or not Shift is held.
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return kVkF1 + (sym - SDLK_F1);
  // SDL numbers keypad 1 to 9 in a row but puts 0 after 9, so 0 has its own case below. Keypad 5
  // gives 0x61 + 4 = 0x65.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return 0x61 + (sym - SDLK_KP_1);  // numpad 1..9
  switch (sym) {
    case SDLK_KP_0: return 0x60;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_UP: return kVkUp;
    case SDLK_DOWN: return kVkDown;
    case SDLK_HOME: return kVkHome;
    case SDLK_END: return kVkEnd;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT: return kVkMenu;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_KP_PERIOD: return 0x6E;
    default: return 0;
  }
}

// The KMOD masks cover the left and the right key together, so the kernel cannot tell the sides
// apart. Lock keys are dropped.
std::uint8_t Modifiers(Uint16 mod) {
  std::uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_ALT) m |= kModAlt;
  return m;
}

}  // namespace

// A typed character normally comes as two SDL events, a key-down and a text input, and each is
// translated by itself. When the result is false, out may already be partly filled and has to be
// discarded.
bool TranslateKeyEvent(const SDL_Event& e, unsigned modState, Event& out) {
  switch (e.type) {
    case SDL_KEYDOWN:
      out.type = Event::Type::KeyDown;
      out.key = VirtualKey(e.key.keysym.sym, e.key.keysym.mod);
      out.modifiers = Modifiers(e.key.keysym.mod);
      // Auto-repeat is not filtered, so a held key gives a KeyDown for each repeat SDL reports.
      return out.key != 0;
    // Left Alt with Ctrl also held still lets text through, since Windows treats that pair as
    // AltGr.
    case SDL_TEXTINPUT:
      // Alt with a letter is a menu key, not a character (AltGr, the right Alt, types).
      if ((modState & KMOD_LALT) && !(modState & KMOD_CTRL)) return false;
      out.type = Event::Type::Text;
      out.text = Utf8ToCp1252(e.text.text, /*dropUnmapped=*/true);
      // Characters that Windows-1252 lacks are dropped; a text made only of those leaves nothing
      // to report.
      return !out.text.empty();
    default:
      return false;
  }
}

namespace {

// Takes the number of one button, as button events carry it; ButtonBits takes SDL's mask of held
// buttons, as motion events do. Zero means a button the kernel does not know, such as a side
// button.
std::uint8_t ButtonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return kButtonLeft;
    case SDL_BUTTON_RIGHT: return kButtonRight;
    case SDL_BUTTON_MIDDLE: return kButtonMiddle;
    default: return 0;
  }
}

std::uint8_t ButtonBits(Uint32 state) {
  std::uint8_t b = 0;
  if (state & SDL_BUTTON_LMASK) b |= kButtonLeft;
  if (state & SDL_BUTTON_RMASK) b |= kButtonRight;
  if (state & SDL_BUTTON_MMASK) b |= kButtonMiddle;
  return b;
}

// Copies a rectangle of the canvas into a window surface, clipped to both.
bool Blit(const Canvas& canvas, Rect r, SDL_Surface* surface, SDL_Rect& done) {
  if (!surface) return false;
  // Canvas and window can differ in size for a while around a resize, so the smaller of the two
  // bounds each direction. All checks that need no pixels come before the lock, so their early
  // returns leave nothing locked.
  const Rect clipped =
      Intersect(r, {0, 0, std::min(canvas.width, surface->w), std::min(canvas.height, surface->h)});
  if (clipped.Empty()) return false;
  const int x0 = clipped.x, y0 = clipped.y, x1 = clipped.Right(), y1 = clipped.Bottom();
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const Color* src = canvas.pixels.data() + static_cast<std::size_t>(y0) * canvas.width + x0;
  // Source offsets count in Color elements, destination offsets in bytes. A surface's pitch can be
  // larger than width times pixel size, so rows must be stepped by pitch.
  auto* dst = static_cast<Uint8*>(surface->pixels) + static_cast<std::size_t>(y0) * surface->pitch +
              static_cast<std::size_t>(x0) * surface->format->BytesPerPixel;
  // Converts to whatever format the window's surface has. SDL_PIXELFORMAT_RGB888 is 32 bits per
  // pixel despite its name, so Color has to be a 32-bit value with red above green above blue.
  SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_RGB888, src,
                    canvas.width * static_cast<int>(sizeof(Color)), surface->format->format, dst,
                    surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  done = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// The same, each pixel of the canvas a scale x scale square of the window (nearest
// neighbour); r and done in canvas pixels and window pixels.
bool BlitScaled(const Canvas& canvas, Rect r, SDL_Surface* surface, int scale, SDL_Rect& done,
                std::vector<Color>& row) {
  if (scale == 1) return Blit(canvas, r, surface, done);
  if (!surface) return false;
  // The division rounds down, so only whole enlarged pixels are drawn: a surface 1001 wide at
  // scale 2 takes 500 canvas columns and its last column is left alone.
  const Rect clipped = Intersect(r, {0, 0, std::min(canvas.width, surface->w / scale),
                                      std::min(canvas.height, surface->h / scale)});
  if (clipped.Empty()) return false;
  const int x0 = clipped.x, y0 = clipped.y, x1 = clipped.Right(), y1 = clipped.Bottom();
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const int wide = (x1 - x0) * scale;
  row.resize(static_cast<std::size_t>(wide));
  for (int y = y0; y < y1; ++y) {
    const Color* src = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width + x0;
    // At scale 3, window columns 0 to 2 take src[0], columns 3 to 5 take src[1], and so on.
    for (int x = 0; x < wide; ++x) row[static_cast<std::size_t>(x)] = src[x / scale];
    // The enlarged row is written scale times, one below the other: canvas row 10 at scale 3 fills
    // window rows 30, 31 and 32.
    for (int k = 0; k < scale; ++k) {
      auto* dst = static_cast<Uint8*>(surface->pixels) +
                  static_cast<std::size_t>(y * scale + k) * surface->pitch +
                  static_cast<std::size_t>(x0) * scale * surface->format->BytesPerPixel;
      SDL_ConvertPixels(wide, 1, SDL_PIXELFORMAT_RGB888, row.data(),
                        wide * static_cast<int>(sizeof(Color)), surface->format->format, dst,
                        surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // In window pixels, as SDL's update call expects: canvas rectangle {10, 5, 4, 2} at scale 3
  // becomes {30, 15, 12, 6}.
  done = {x0 * scale, y0 * scale, wide, (y1 - y0) * scale};
  return true;
}

// Kept untranslated here and passed through Tr where it is thrown. The literal is split after \xF6
// because a hex escape takes in every hex digit that follows, and the next letters, ff, are hex
// digits.
constexpr const char* kNoDisplay = TrLater("Kein Bildschirm gefunden: das Fenster kann nicht ge\xF6""ffnet werden");

// The video drivers that SDL tries print their own English lines on stderr (a missing
// XDG_RUNTIME_DIR, say); the program says in its own words what went wrong.
bool InitQuietly() {
  // Swaps the file descriptor itself, so output is silenced however the libraries write it.
  // Flushing first lets text already buffered reach the real stderr. The swap holds for the whole
  // process until it is undone below.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Redirects only when the old descriptor could be saved; otherwise stderr could not be restored.
  // If either call failed, SDL starts all the same, just not quietly.
  if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
  const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  // Flushed while stderr still points to /dev/null, so lines buffered during the start do not show
  // up after the restore.
  if (saved >= 0) {
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  return ok;
}

// Owns SDL's video system for its lifetime, along with both windows and the cursors. Events come
// in through PollEvent and Translate, pictures go out through BlitScaled. The kernel's side counts
// in program pixels throughout: positions and sizes are divided by scale_ on the way in and
// multiplied by it on the way out.
class SdlBackend : public Backend {
 public:
  // The scale is raised to at least 1, which the divisions by scale_ in the other methods rely on.
  // The hints are set before SDL starts and before a window exists, so they hold from the
  // beginning.
  explicit SdlBackend(int scale) : scale_(std::max(scale, 1)) {
    // Leave SDL's SIGINT/SIGTERM handlers in place: they become a quit request.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Translate already turns a closed window into a quit request; SDL would add an SDL_QUIT of
    // its own for the last one.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A plain window framebuffer shows our pixels exactly; the accelerated one would also
    // re-create the window at its first present, which puts it above an open dialog.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef _WIN32
    // Windows lets a program take the keyboard back from itself only with this: the dialog,
    // shown again for the next question, would otherwise leave it with the main window.
    SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
#endif
#ifndef _WIN32
    TolerateEventsForVanishedWindows();  // X11's; Windows has no such race
#endif
    if (!InitQuietly()) throw std::runtime_error(Tr(kNoDisplay));
    // SDL falls back to a driver without a screen; nobody would see the program.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A driver without a screen is accepted when the environment variable names exactly that
    // driver, so a run without a display remains possible on request.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      // The destructor does not run when the constructor throws, so SDL is shut down here.
      SDL_Quit();
      throw std::runtime_error(Tr(kNoDisplay));
    }
    // Either cursor may come back null; the places that use them check, and the program then runs
    // with the cursor SDL has.
    cross_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  }

  // Windows and cursors belong to SDL's video system, so they are released before SDL_Quit ends
  // it. The dialog goes before the main window it is modal for.
  ~SdlBackend() override {
    if (dialog_) SDL_DestroyWindow(dialog_);
    if (main_) SDL_DestroyWindow(main_);
    if (cross_) SDL_FreeCursor(cross_);
    if (arrow_) SDL_FreeCursor(arrow_);
    SDL_Quit();
  }

  std::int64_t NowMicros() override { return SteadyNowMicros(); }

  void SleepMicros(std::int64_t us) override { SteadySleepMicros(us); }

  bool PollEvent(Event& out) override {
    // SDL events that mean nothing to the kernel are skipped within the same call, so false means
    // SDL's queue is used up, not merely that its next event was ignored.
    SDL_Event e;
    while (pending_.empty() && SDL_PollEvent(&e)) Translate(e);
    if (pending_.empty()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    return true;
  }

  void WaitEvent(std::int64_t timeoutMicros) override {
    if (!pending_.empty() || timeoutMicros <= 0) return;
    // Below a millisecond SDL cannot wait; a short sleep does.
    if (timeoutMicros < 1000) {
      // This sleep does not end early for an event, which is then noticed less than a millisecond
      // late.
      SleepMicros(timeoutMicros);
      return;
    }
    // The null pointer leaves the event in SDL's queue for PollEvent to fetch. The timeout is
    // rounded down to milliseconds, 2500 microseconds to 2, so the wait can end slightly early;
    // the cap keeps a very long one within int.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>(timeoutMicros / 1000, INT_MAX)));
  }

  void ScreenSize(int& w, int& h) override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      w = mode.w / scale_;
      h = mode.h / scale_;
    } else {
      // Zero by zero tells the caller that the size is unknown.
      w = h = 0;
    }
  }

  void OpenMainWindow() override {
    if (main_) return;
    // This size stays in use only when both queries below fail. The usable bounds leave out panels
    // and taskbars; the full bounds are the second choice.
    SDL_Rect area{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) SDL_GetDisplayBounds(0, &area);
    main_ = SDL_CreateWindow("", area.x, area.y, area.w, area.h,
                             SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (!main_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    SDL_MaximizeWindow(main_);
    if (cross_) SDL_SetCursor(cross_);
    // SDL sends SDL_TEXTINPUT events only while text input is on; without it only key-downs would
    // arrive.
    SDL_StartTextInput();
  }

  void MainClientSize(int& w, int& h) override {
    w = h = 0;
    if (main_) SDL_GetWindowSize(main_, &w, &h);
    // Rounds down like the clipping in BlitScaled, so the program is not told of a column or row
    // that cannot be drawn whole.
    w /= scale_;
    h /= scale_;
  }

  void MainClientOrigin(int& x, int& y) override {
    x = y = 0;
    if (main_) SDL_GetWindowPosition(main_, &x, &y);
    x /= scale_;
    y /= scale_;
  }

  void SetMainCaption(const std::string& cp1252) override {
    // A caption set before the window is open is dropped, so the window has to be opened first.
    if (main_) SDL_SetWindowTitle(main_, Cp1252ToUtf8(cp1252).c_str());
  }

  void PresentMain(const Canvas& canvas, Rect r) override {
    if (!main_) return;
    SDL_Rect done;
    // The surface is got anew each time: SDL replaces it after a size change.
    if (BlitScaled(canvas, r, SDL_GetWindowSurface(main_), scale_, done, row_))
      SDL_UpdateWindowSurfaceRects(main_, &done, 1);
  }

  void PresentMainRects(const Canvas& canvas, const std::vector<Rect>& rects) override {
    if (!main_) return;
    // One surface serves the whole list, as no events are handled between the rectangles.
    SDL_Surface* surface = SDL_GetWindowSurface(main_);
    done_.clear();
    SDL_Rect done;
    for (const Rect& r : rects)
      if (BlitScaled(canvas, r, surface, scale_, done, row_)) done_.push_back(done);
    // One update for the whole list: each one waits for the display server.
    if (!done_.empty())
      SDL_UpdateWindowSurfaceRects(main_, done_.data(), static_cast<int>(done_.size()));
  }

  int RefreshRate() override {
    SDL_DisplayMode mode;
    // Before the main window is open the first display is asked; the same goes for a window whose
    // display SDL cannot name. A result of 0 means the rate is unknown.
    const int display = main_ ? SDL_GetWindowDisplayIndex(main_) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
    return mode.refresh_rate;
  }

  void ShowDialog(int x, int y, int w, int h, const std::string& captionCp1252) override {
    const std::string title = Cp1252ToUtf8(captionCp1252);
    x *= scale_;
    y *= scale_;
    // An empty size is raised to one program pixel, as a window needs some area.
    w = std::max(w, 1) * scale_;
    h = std::max(h, 1) * scale_;
    // The window is created once, hidden, and reused by later dialogs. That is why title, size and
    // position are set again below even right after creation.
    if (!dialog_) {
      dialog_ = SDL_CreateWindow(title.c_str(), x, y, w, h, SDL_WINDOW_HIDDEN);
      if (!dialog_) throw std::runtime_error(std::string("cannot open a dialog: ") + SDL_GetError());
    }
    SDL_SetWindowTitle(dialog_, title.c_str());
    SDL_SetWindowSize(dialog_, w, h);
    SDL_SetWindowPosition(dialog_, x, y);
    if (main_) SDL_SetWindowModalFor(dialog_, main_);
    SDL_ShowWindow(dialog_);
    // (x, y) is the place of the whole window; SDL places the client area.
    int top = 0, left = 0, bottom = 0, right = 0;
    // The border sizes may be known only once the window is shown, hence the second move. With x =
    // 200, y = 100, left = 4 and top = 30, the client area goes to (204, 130) and the frame's
    // corner to (200, 100).
    if (SDL_GetWindowBordersSize(dialog_, &top, &left, &bottom, &right) == 0 && (top || left))
      SDL_SetWindowPosition(dialog_, x + left, y + top);
    // Showing a window need not give it the keyboard; without these calls keys could still go to
    // the main window.
    SDL_RaiseWindow(dialog_);
    SDL_SetWindowInputFocus(dialog_);
  }

  void PresentDialog(const Canvas& canvas) override {
    if (!dialog_) return;
    SDL_Rect done;
    if (BlitScaled(canvas, {0, 0, canvas.width, canvas.height}, SDL_GetWindowSurface(dialog_), scale_,
                   done, row_))
      SDL_UpdateWindowSurface(dialog_);
  }

  void HideDialog() override {
    if (!dialog_) return;
    // Hidden, not destroyed, so ShowDialog can use it again. Focus then has to be handed back
    // explicitly.
    SDL_HideWindow(dialog_);
    if (main_) {
      SDL_RaiseWindow(main_);
      SDL_SetWindowInputFocus(main_);
    }
  }

  std::string ExecutablePath() override {
    std::string path = ExecutableFile();
    if (!path.empty()) return path;
    // SDL's base path ends in a separator, so the name can be appended directly, and its string
    // has to be freed by the caller. If this fails too, the result is the bare name.
    if (char* base = SDL_GetBasePath()) {
      path = base;
      SDL_free(base);
    }
    return path + "Io";
  }

  void ShowError(const std::string& titleCp1252, const std::string& messageCp1252) override {
    // Blocks until the user closes the box. A null main_ is allowed and gives a box without a
    // parent.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Cp1252ToUtf8(titleCp1252).c_str(),
                             Cp1252ToUtf8(messageCp1252).c_str(), main_);
  }

 private:
  // Any id other than the dialog's counts as the main window. A hidden dialog keeps its id, so
  // events still queued from before it was hidden are assigned correctly.
  WindowId WindowOf(Uint32 id) const {
    return dialog_ && id == SDL_GetWindowID(dialog_) ? WindowId::Dialog : WindowId::Main;
  }

  // Adds at most one event to pending_. A return instead of a break drops the SDL event or means
  // it was dealt with on the spot.
  void Translate(const SDL_Event& e) {
    Event out;
    switch (e.type) {
      case SDL_QUIT:
        out.type = Event::Type::Quit;
        break;
      case SDL_WINDOWEVENT:
        out.window = WindowOf(e.window.windowID);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            out.type = Event::Type::Quit;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            if (out.window == WindowId::Dialog) {
              SDL_UpdateWindowSurface(dialog_);  // its surface still holds the picture
              return;
            }
            out.type = Event::Type::Expose;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The dialog's size is set by ShowDialog alone, so the kernel need not hear of it.
            if (out.window == WindowId::Dialog) return;
            out.type = Event::Type::Resize;
            out.x = e.window.data1 / scale_;
            out.y = e.window.data2 / scale_;
            break;
          case SDL_WINDOWEVENT_ENTER: {
            // SDL has one cursor for all windows, so it is changed each time the pointer enters
            // one.
            SDL_Cursor* c = out.window == WindowId::Dialog ? arrow_ : cross_;
            if (c) SDL_SetCursor(c);
            return;
          }
          default:
            return;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_TEXTINPUT:
        if (!TranslateKeyEvent(e, SDL_GetModState(), out)) return;
        out.window = WindowOf(e.type == SDL_KEYDOWN ? e.key.windowID : e.text.windowID);
        break;
      case SDL_MOUSEMOTION:
        out.type = Event::Type::MouseMove;
        out.window = WindowOf(e.motion.windowID);
        out.x = e.motion.x / scale_;
        out.y = e.motion.y / scale_;
        out.buttons = ButtonBits(e.motion.state);
        out.modifiers = Modifiers(static_cast<Uint16>(SDL_GetModState()));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        out.type = down ? Event::Type::MouseDown : Event::Type::MouseUp;
        out.window = WindowOf(e.button.windowID);
        out.x = e.button.x / scale_;
        out.y = e.button.y / scale_;
        out.button = ButtonBit(e.button.button);
        if (out.button == 0) return;
        // SDL's button events name only the button that changed, so the held set is kept here.
        // Left down, right down, left up leaves just kButtonRight; updating before the copy makes
        // buttons the state after the event.
        held_ = down ? (held_ | out.button) : (held_ & ~out.button);
        out.buttons = held_;
        out.modifiers = Modifiers(static_cast<Uint16>(SDL_GetModState()));
        break;
      }
      // Key releases and the mouse wheel, among others, end here.
      default:
        return;
    }
    pending_.push_back(std::move(out));
  }

  const int scale_;  // window pixels per program pixel, each way
  SDL_Window* main_ = nullptr;
  SDL_Window* dialog_ = nullptr;
  SDL_Cursor* cross_ = nullptr;
  SDL_Cursor* arrow_ = nullptr;
  std::uint8_t held_ = 0;
  std::deque<Event> pending_;
  std::vector<SDL_Rect> done_;  // the rectangles of one present, kept to spare allocations
  std::vector<Color> row_;      // one enlarged row of a present
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(int scale) { return std::make_unique<SdlBackend>(scale); }

}  // namespace kernel
