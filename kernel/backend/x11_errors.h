// Xlib's error handling for the X connections SDL opens for the program.
#pragma once

namespace kernel {

// Makes BadWindow for an event sent to a window that is gone harmless; every other X error
// still ends the program as Xlib's default handler does. Call before SDL_Init: at its quit SDL
// puts back the handler it found and only then closes its connections.
void TolerateEventsForVanishedWindows();

}  // namespace kernel
