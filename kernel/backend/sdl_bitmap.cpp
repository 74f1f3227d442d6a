// Bitmap files through SDL's BMP loader.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "kernel/drawing/bitmap.h"
#include "base/ioerror.h"
#include "base/translate.h"

namespace kernel {

Image LoadBitmapFile(const std::string& path) {
  // Tell a file we cannot open from one that is no bitmap: the messages differ.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    // errno is read right after the failed fopen, before another call can overwrite it.
    throw IoError(IoErrorMessage(errno, path));
  }
  const auto invalid = [&] {
    return std::runtime_error(TrArgs("Ung\xFCltiges Bitmap: %1", {FileNameText(path)}));
  };
  // The deleter frees the surface on every way out, the throws included.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> loaded(SDL_LoadBMP(path.c_str()),
                                                                 &SDL_FreeSurface);
  if (!loaded) throw invalid();
  // Bitmaps come in several depths, some with a palette. Converting to 32 bits per pixel lets the
  // loop below read one Uint32 for each pixel.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0), &SDL_FreeSurface);
  if (!surface) throw invalid();

  Image image;
  image.width = surface->w;
  image.height = surface->h;
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  if (SDL_LockSurface(surface.get()) != 0) throw invalid();
  const auto* base = static_cast<const unsigned char*>(surface->pixels);
  for (int row = 0; row < image.height; ++row) {
    // The pitch is in bytes and may include padding, so the row is found on the byte pointer
    // before the cast.
    const auto* src = reinterpret_cast<const Uint32*>(base + static_cast<std::ptrdiff_t>(row) * surface->pitch);
    for (int col = 0; col < image.width; ++col) {
      // The image has no padding: at width 100, row 2 and column 5 land at index 205. The mask
      // clears the unused top byte, so 0xFF102030 is stored as 0x00102030.
      image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                   static_cast<std::size_t>(col)] = src[col] & 0x00FFFFFFu;
    }
  }
  SDL_UnlockSurface(surface.get());
  return image;
}

}  // namespace kernel
