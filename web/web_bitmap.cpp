// The browser build shows no pictures from files: every bitmap counts as unreadable.
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "kernel/drawing/bitmap.h"
#include "base/ioerror.h"
#include "base/translate.h"

namespace kernel {

Image LoadBitmapFile(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    throw IoError(IoErrorMessage(errno, path));
  }
  throw std::runtime_error(TrArgs("Ung\xFCltiges Bitmap: %1", {FileNameText(path)}));
}

}  // namespace kernel
