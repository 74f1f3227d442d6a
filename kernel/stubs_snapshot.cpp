// Placeholder until the module is written.
#include "kernel/snapshot.h"
namespace kernel {
void SaveScreenGif(const std::string&, int, int, int, int) {}
std::uint8_t GifPixelSource(int, int) { return 0; }
}  // namespace kernel
