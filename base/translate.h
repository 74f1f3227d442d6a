// The program's texts. The German text is the message id; a catalogue for the user's language
// may give another. Every text a user reads goes through Tr or TrArgs, so the extractor finds it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kernel {

// The text in the language in force; the German text itself where no catalogue has it.
const char* Tr(const char* german);

// Tr, then %1 … %9 replaced by the values, so a translation may put them in its own order.
std::string TrArgs(const char* german, std::initializer_list<std::string_view> values);

}  // namespace kernel
