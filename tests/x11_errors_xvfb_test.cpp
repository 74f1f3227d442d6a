// X errors while the SDL backend runs on a real X server (its own Xvfb). SDL wakes its event
// wait with an event sent over a second connection to one of the program's windows; when a
// close request ends the program, the server may destroy that window first and answer the
// event with BadWindow, which Xlib's default handler turns into exit status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/backend/sdl_backend.h"
#include "tests/support/xvfb_server.h"

// Last: its macros (None, KeyPress, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace kernel {
namespace {

// Over a connection of its own: creates a window and destroys it, then sends it an event, or
// maps it when `map` is set. The server answers either with BadWindow.
void RequestForDestroyedWindow(bool map) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) std::exit(3);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, w);
  if (map) {
    XMapWindow(d, w);
  } else {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 8;
    XSendEvent(d, w, False, NoEventMask, &e);
  }
  XSync(d, False);  // the error arrives and goes to the error handler
  XCloseDisplay(d);
}

class X11ErrorsInXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Running()) << x_.Problem();
    setenv("DISPLAY", x_.display().c_str(), 1);
  }
  iotest::XvfbServer x_;
};

TEST_F(X11ErrorsInXvfb, AnEventForAWindowThatIsGoneEndsNothing) {
  EXPECT_EXIT(
      {
        std::unique_ptr<Backend> backend = CreateSdlBackend();
        backend->OpenMainWindow();
        RequestForDestroyedWindow(false);  // while SDL runs
        backend.reset();
        RequestForDestroyedWindow(false);  // after SDL put back the handler it found, as at its quit
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(X11ErrorsInXvfb, OtherErrorsStillEndTheProgram) {
  EXPECT_EXIT(
      {
        std::unique_ptr<Backend> backend = CreateSdlBackend();
        backend->OpenMainWindow();
        RequestForDestroyedWindow(true);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
}  // namespace kernel
