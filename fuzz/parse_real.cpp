// Any text: ParseReal reports a position inside the text (or just past it) and, on
// success, a finite value that FormatReal can print.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  std::int32_t errorPos = -1;
  kernel::ParseReal(text, value, errorPos);
  if (errorPos < 0 || static_cast<std::size_t>(errorPos) > text.size() + 1) __builtin_trap();
  if (errorPos == 0) {
    if (!std::isfinite(value)) __builtin_trap();
    if (kernel::FormatReal(value, 1.4).empty()) __builtin_trap();
  }
  return 0;
}
