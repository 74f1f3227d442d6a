// The program's texts. The German text is the message id; a catalogue for the user's language
// may give another. Every text a user reads goes through Tr or TrArgs, so the extractor finds it
// (scripts/po makes po/io.pot from the sources; po/xx.po translates it).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kernel {

// The text in the language in force; the German text itself where no catalogue has it.
// A text is looked up in the encoding it is written in: Windows-1252 where the window draws it,
// UTF-8 in the files the catalogue generator is told are UTF-8 (po/po.cmake).
const char* Tr(const char* german);

// Tr, then %1 … %9 replaced by the values, so a translation may put them in its own order.
std::string TrArgs(const char* german, std::initializer_list<std::string_view> values);

// Marks a text for the extractor where it is kept in a table; Tr translates it where it is used.
constexpr const char* TrLater(const char* german) { return german; }

// The language in force, from the environment as gettext reads it: the first of LANGUAGE (a
// list: its first entry that has a catalogue), LC_ALL, LC_MESSAGES, LANG that is set. "de",
// "C", "POSIX", an unknown language and no setting at all give German, the empty string.
// The choice is read where it is needed, not kept: --lang and the browser's lang= set LANGUAGE
// before the first text is read.
std::string Language();

// The catalogues built in (po/xx.po at build time): generated, constant.
struct CatalogueEntry {
  const char* german;  // the message id, in the encoding the program uses it in
  const char* text;    // its translation in the same encoding
};
struct Catalogue {
  const char* language;  // "en", "pt_BR", ...
  const CatalogueEntry* entries;  // sorted by the bytes of german
  std::size_t count;
};
// Defined by the generated table (tools/po_table.cpp).
extern const Catalogue kCatalogues[];
extern const std::size_t kCatalogueCount;

}  // namespace kernel
