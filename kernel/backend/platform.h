// The platform's backends, chosen in one place: each platform's build compiles one table
// (kernel/backend/platform_desktop.cpp, web/platform_web.cpp) and nothing else decides.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "kernel/backend/backend.h"

namespace kernel {

// What a window run asks of its backend.
struct BackendOptions {
  int scale = 1;  // each of the program's pixels shown as scale x scale
};

struct BackendEntry {
  std::string_view name;
  std::unique_ptr<Backend> (*create)(const BackendOptions& options);
};

// The platform's backends; a window run uses the first. Creating one may throw
// std::runtime_error (no display).
std::span<const BackendEntry> Backends();

}  // namespace kernel
