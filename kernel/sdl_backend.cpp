/*
 * CreateSdlBackend returns a null pointer here and does not throw.
 */
#include "kernel/sdl_backend.h"
namespace kernel {
std::unique_ptr<Backend> CreateSdlBackend() { return nullptr; }
}  // namespace kernel
