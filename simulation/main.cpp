/*
 * Creates the SDL backend and runs the simulation on it; a standard exception from either step
 * becomes a stderr message and exit status 1.
 */
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "kernel/backend.h"
#include "kernel/sdl_backend.h"
#include "simulation/setup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::unique_ptr<kernel::Backend> backend;
  try {
    backend = kernel::CreateSdlBackend();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s (is a display available? DISPLAY or WAYLAND_DISPLAY)\n",
                 e.what());
    return 1;
  }
  // Kept apart from the first try so that only a failed backend creation prints the display hint.
  try {
    return sim::RunProgram(*backend, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n", e.what());
    return 1;
  }
}
