#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kernel/sdl_backend.h"
#include "simulation/setup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    auto backend = kernel::CreateSdlBackend();
    if (!backend) {
      std::puts("Io: light-time effect in the orbit of Jupiter's moon Io (window not built yet)");
      return 0;
    }
    return sim::RunProgram(*backend, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n", e.what());
    return 1;
  }
}
