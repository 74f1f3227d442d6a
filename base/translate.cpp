#include "base/translate.h"

namespace kernel {

const char* Tr(const char* german) { return german; }

std::string TrArgs(const char* german, std::initializer_list<std::string_view> values) {
  const std::string_view text = Tr(german);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < values.size()) {
        out += values.begin()[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace kernel
