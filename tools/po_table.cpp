// Turns the translators' catalogues po/xx.po into constant tables the program is built with, so
// the desktop and the browser read the same catalogues without a gettext runtime:
//   po_table UTF8_SOURCES OUT.cpp OUT.js xx.po...
// A text is entered in the encoding its source file uses it in: UTF-8 for the files listed in
// UTF8_SOURCES (terminal texts), Windows-1252 for the others (drawn in the window), and for the
// page's own texts (web/index.html, *.js) into OUT.js, which the page loads beside it. Untranslated and fuzzy messages are left out: German.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/translate.h"

namespace {

struct Message {
  std::string id, text;
  std::vector<std::string> files;
  bool fuzzy = false;
};

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "po_table: " << what << "\n";
  std::exit(1);
}

// The contents of a quoted .po string.
std::string Unquote(const std::string& line, const std::string& where) {
  const std::size_t a = line.find('"'), b = line.rfind('"');
  if (a == std::string::npos || b == a) Fail(where + ": expected a quoted string");
  std::string out;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i >= b) Fail(where + ": a backslash ends the string");
    switch (line[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: Fail(where + ": unknown escape \\" + std::string(1, line[i]));
    }
  }
  return out;
}

std::vector<Message> ReadPo(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<Message> out;
  Message m;
  std::string* field = nullptr;
  bool seen = false;
  auto finish = [&] {
    if (seen) out.push_back(m);
    m = Message{};
    field = nullptr;
    seen = false;
  };
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::string where = path + ":" + std::to_string(n);
    if (line.empty()) {
      finish();
    } else if (line.starts_with("#~")) {
      field = nullptr;  // an obsolete message
    } else if (line.starts_with("#,")) {
      if (seen) finish();
      if (line.find("fuzzy") != std::string::npos) m.fuzzy = true;
    } else if (line.starts_with("#:")) {
      if (seen) finish();
      std::istringstream refs(line.substr(2));
      std::string ref;
      while (refs >> ref) m.files.push_back(ref.substr(0, ref.rfind(':')));
    } else if (line.starts_with("#")) {
      if (seen) finish();
    } else if (line.starts_with("msgctxt") || line.starts_with("msgid_plural") ||
               line.starts_with("msgstr[")) {
      Fail(where + ": contexts and plural forms are not used by this program");
    } else if (line.starts_with("msgid ")) {
      if (seen) finish();
      seen = true;
      m.id = Unquote(line, where);
      field = &m.id;
    } else if (line.starts_with("msgstr ")) {
      m.text = Unquote(line, where);
      field = &m.text;
    } else if (line.starts_with("\"")) {
      if (field == nullptr) Fail(where + ": a string continues nothing");
      *field += Unquote(line, where);
    } else {
      Fail(where + ": cannot read this line");
    }
  }
  finish();
  return out;
}

std::string CString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {  // '?' could start a trigraph
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string JsString(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) cp = c & 0x07, len = 4;
    else if (c >= 0xE0) cp = c & 0x0F, len = 3;
    else if (c >= 0xC0) cp = c & 0x1F, len = 2;
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += len;
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else {
      auto unit = [&out](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", u);
        out += buf;
      };
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(static_cast<unsigned>(cp));
      }
    }
  }
  return out + "\"";
}

// A translation the window cannot draw is an error here rather than '?' on the screen.
std::string ToCp1252(const std::string& utf8, const std::string& what) {
  const std::string bytes = kernel::Utf8ToCp1252(utf8);
  if (kernel::Cp1252ToUtf8(bytes) != utf8) {
    Fail(what + ": \"" + utf8 + "\" has characters the window cannot draw (Windows-1252)");
  }
  return bytes;
}

std::string Language(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!name.ends_with(".po")) Fail(path + " is not named xx.po");
  return name.substr(0, name.size() - 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Fail("usage: po_table UTF8_SOURCES OUT.cpp OUT.js xx.po...");
  std::set<std::string> utf8Files;
  {
    std::ifstream in(argv[1]);
    if (!in) Fail(std::string("cannot read ") + argv[1]);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') utf8Files.insert(line);
    }
  }
  std::vector<std::string> poFiles(argv + 4, argv + argc);
  std::sort(poFiles.begin(), poFiles.end());

  std::ostringstream cpp, js, texts, entries;
  std::size_t textsSize = 0, entryCount = 0;
  // Each text once, at its offset in the block.
  std::map<std::string, std::size_t> offsets;
  auto offsetOf = [&](const std::string& s) {
    const auto [it, added] = offsets.emplace(s, textsSize);
    if (added) {
      texts << "    " << CString(s) << " \"\\000\"\n";
      textsSize += s.size() + 1;
    }
    return it->second;
  };
  cpp << "// Generated by tools/po_table from po/*.po: do not edit.\n"
         "#include \"base/translate.h\"\n\nnamespace kernel {\n\n";
  js << "// Generated by tools/po_table from po/*.po: do not edit.\n"
        "var IoCatalogues = {\n";
  std::vector<std::string> languages;
  for (const std::string& path : poFiles) {
    const std::string lang = Language(path);
    std::map<std::string, std::string> window, page;  // key bytes -> text bytes
    auto enter = [&](std::map<std::string, std::string>& table, const std::string& key,
                     const std::string& text, const std::string& german) {
      const auto [it, added] = table.emplace(key, text);
      if (!added && it->second != text) {
        Fail(path + ": \"" + german +
             "\" is used as Windows-1252 and as UTF-8 and the two translations cannot be told apart");
      }
    };
    for (const Message& m : ReadPo(path)) {
      if (m.id.empty() || m.text.empty() || m.fuzzy) continue;
      bool asUtf8 = false, asCp1252 = false, onPage = false;
      for (const std::string& f : m.files) {
        if (f.ends_with(".js") || f.ends_with(".html")) onPage = true;
        else if (utf8Files.count(f)) asUtf8 = true;
        else asCp1252 = true;
      }
      if (m.files.empty()) asUtf8 = asCp1252 = true;
      if (asUtf8) enter(window, m.id, m.text, m.id);
      if (asCp1252) enter(window, ToCp1252(m.id, path), ToCp1252(m.text, path), m.id);
      if (onPage) page.emplace(m.id, m.text);
    }
    if (lang.size() >= sizeof(kernel::Catalogue{}.language)) Fail(path + ": the language name is too long");
    languages.push_back(lang + "\", " + std::to_string(entryCount) + ", " + std::to_string(window.size()));
    for (const auto& [key, text] : window) {
      entries << "    {" << offsetOf(key) << ", " << offsetOf(text) << "},\n";
      ++entryCount;
    }
    js << "  " << JsString(lang) << ": {\n";
    for (const auto& [key, text] : page) js << "    " << JsString(key) << ": " << JsString(text) << ",\n";
    js << "  },\n";
  }
  if (textsSize == 0) texts << "    \"\"\n";
  if (entryCount == 0) entries << "    {0, 0},\n";
  cpp << "const char kCatalogueTexts[] =\n" << texts.str() << "    ;\n\n";
  cpp << "const CatalogueEntry kCatalogueEntries[] = {\n" << entries.str() << "};\n\n";
  cpp << "const Catalogue kCatalogues[] = {\n";
  for (const std::string& l : languages) cpp << "    {\"" << l << "},\n";
  if (languages.empty()) cpp << "    {\"\", 0, 0},\n";
  cpp << "};\nconst std::size_t kCatalogueCount = " << languages.size() << ";\n\n}  // namespace kernel\n";
  js << "};\n";

  // Written only when changed, so an unchanged catalogue rebuilds nothing.
  auto write = [](const char* path, const std::string& text) {
    std::ifstream old(path, std::ios::binary);
    std::ostringstream was;
    was << old.rdbuf();
    if (old && was.str() == text) return;
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) Fail(std::string("cannot write ") + path);
  };
  write(argv[2], cpp.str());
  write(argv[3], js.str());
  return 0;
}
