// The browser's backend: the page's canvas, keys and clock.
#include "kernel/backend/platform.h"

#include "web/web_backend.h"

namespace kernel {

namespace {

const BackendEntry kBackends[] = {
    {"web", [](const BackendOptions&) -> std::unique_ptr<Backend> { return std::make_unique<WebBackend>(); }},
};

}  // namespace

std::span<const BackendEntry> Backends() { return kBackends; }

}  // namespace kernel
