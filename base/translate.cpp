#include "base/translate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kernel {

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// "en_US.UTF-8@euro" -> "en_US"
std::string_view WithoutCodeset(std::string_view name) {
  return name.substr(0, name.find_first_of(".@"));
}

bool IsGerman(std::string_view name) {
  return name == "C" || name == "POSIX" || name == "de" || name.starts_with("de_") ||
         name.starts_with("C.");
}

const Catalogue* Find(std::string_view name) {
  for (std::size_t i = 0; i < kCatalogueCount; ++i) {
    if (name == kCatalogues[i].language) return &kCatalogues[i];
  }
  return nullptr;
}

// The catalogue of one setting ("en_GB.UTF-8" finds en_GB, else en), or null; german is set when
// the setting asks for German (the texts as written).
const Catalogue* CatalogueFor(std::string_view setting, bool& german) {
  german = false;
  if (IsGerman(setting)) {
    german = true;
    return nullptr;
  }
  const std::string_view name = WithoutCodeset(setting);
  if (const Catalogue* c = Find(name)) return c;
  return Find(name.substr(0, name.find('_')));
}

const Catalogue* ChosenCatalogue() {
  bool german = false;
  if (const char* list = Env("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (entry.empty()) continue;
      const Catalogue* c = CatalogueFor(entry, german);
      if (c != nullptr || german) return c;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = Env(name)) return CatalogueFor(v, german);
  }
  return nullptr;
}

}  // namespace

std::string Language() {
  const Catalogue* c = ChosenCatalogue();
  return c != nullptr ? c->language : "";
}

const char* Tr(const char* german) {
  const Catalogue* c = ChosenCatalogue();
  if (c == nullptr || german == nullptr) return german;
  const CatalogueEntry* begin = kCatalogueEntries + c->first;
  const CatalogueEntry* end = begin + c->count;
  const CatalogueEntry* e = std::lower_bound(begin, end, german, [](const CatalogueEntry& a, const char* key) {
    return std::strcmp(kCatalogueTexts + a.german, key) < 0;
  });
  return e != end && std::strcmp(kCatalogueTexts + e->german, german) == 0 ? kCatalogueTexts + e->text
                                                                          : german;
}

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
