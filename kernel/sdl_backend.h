// The backend for real windows, on SDL2.
#pragma once

#include <memory>

#include "kernel/backend.h"

namespace kernel {

// Creates the SDL backend (initialises SDL video). Throws std::runtime_error when no
// display can be opened.
std::unique_ptr<Backend> CreateSdlBackend();

}  // namespace kernel
