// The desktop's backends: SDL for real windows (X11, Wayland).
#include "kernel/backend/platform.h"

#include "kernel/backend/sdl_backend.h"

namespace kernel {

namespace {

const BackendEntry kBackends[] = {
    {"sdl", [](const BackendOptions& o) { return CreateSdlBackend(o.scale); }},
};

}  // namespace

std::span<const BackendEntry> Backends() { return kBackends; }

}  // namespace kernel
