// Placeholder until the module is written.
#include "gif/gif.h"
namespace gif {
std::uint8_t GifColorTable[768];
bool GifColorTableSet = false;
PixelSourceFn PixelSource = nullptr;
void SaveGifRect(const std::string&, int, int, int, int) {}
}  // namespace gif
