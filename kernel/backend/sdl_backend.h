// The backend for real windows, on SDL2.
#pragma once

#include <memory>

#include "kernel/backend/backend.h"

union SDL_Event;

namespace kernel {

// An SDL key-down or text-input event as the kernel's event (window left to the caller):
// key-down gives the virtual-key code and the modifiers held, text input its Windows-1252
// bytes. modState is SDL's modifier state as the event is taken; text events carry none.
// False when the event gives the kernel nothing.
bool TranslateKeyEvent(const SDL_Event& e, unsigned modState, Event& out);

// Creates the SDL backend (initialises SDL video). Throws std::runtime_error when no
// display can be opened. With a scale above 1 the program sees a screen that many times
// smaller and its pictures are shown that many times enlarged, pixel for pixel; mouse
// positions come in its own pixels.
std::unique_ptr<Backend> CreateSdlBackend(int scale = 1);

}  // namespace kernel
