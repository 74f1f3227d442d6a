#include "kernel/backend/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kernel {

namespace {

XErrorHandler previous = nullptr;

// SDL wakes its event wait with an event sent over a second connection to one of the
// program's windows. When a close request ends the program, the window may be destroyed over
// the first connection before the server gets to that event: BadWindow, and nothing is lost.
int HandleXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous ? previous(display, error) : 0;
}

}  // namespace

void TolerateEventsForVanishedWindows() {
  static const bool installed = [] {
    previous = XSetErrorHandler(HandleXError);
    return true;
  }();
  (void)installed;
}

}  // namespace kernel
