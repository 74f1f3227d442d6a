/*
 * Finds the translation of a German text in the catalogue the environment asks for. Tr picks the
 * catalogue anew on each call, searches it by bisection and falls back to the pointer it was
 * given; TrArgs then fills in the numbered places. No choice is kept between calls, so a changed
 * variable counts from the next lookup.
 */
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

// The catalogue called `name`, where "-" stands for "_".
const Catalogue* Find(std::string_view name) {
  for (std::size_t i = 0; i < kCatalogueCount; ++i) {
    const std::string_view language = kCatalogues[i].language;
    if (std::equal(name.begin(), name.end(), language.begin(), language.end(),
                   [](char a, char b) { return (a == '-' ? '_' : a) == b; }))
      return &kCatalogues[i];
  }
  return nullptr;
}

}  // namespace

LanguageMatch MatchLanguage(std::string_view localeName) {
  // "en_US.UTF-8@euro": the name en_US, its language en; a browser's "en-US" is the same.
  const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find_first_of("_-"));
  LanguageMatch m;
  if (language == "de" || name == "C" || name == "POSIX") {
    m.german = true;
  } else if (!name.empty()) {
    // The full name goes first: pt_BR takes its own catalogue if there is one, otherwise pt.
    m.catalogue = Find(name);
    if (m.catalogue == nullptr) m.catalogue = Find(language);
  }
  return m;
}

namespace {

const Catalogue* ChosenCatalogue() {
  if (const char* list = Env("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (entry.empty()) continue;
      const LanguageMatch m = MatchLanguage(entry);
      // German ends the search with a null catalogue: without a French one, "fr:de:en" gives
      // German and en is not reached. A list with no match at all falls through to the variables
      // below.
      if (m.german || m.catalogue != nullptr) return m.catalogue;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is set decides, even if its language is unknown.
    if (const char* v = Env(name)) return MatchLanguage(v).catalogue;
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
  // Needs the entries in strcmp order. lower_bound gives the first entry not less than the key, so
  // equality is tested afterwards.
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
      // With two values, %3 stays as written. Inserted values are not scanned again, so a %1
      // inside one is kept.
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
