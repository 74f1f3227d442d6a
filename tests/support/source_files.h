// The repository's own files as tests read them (README.md, the manual pages), the language of
// a test's texts, and the parts of --help.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/app/cli.h"

namespace iotest {

// A file of the sources (IO_SOURCE_DIR, which each test is built with), as lines; empty when
// it cannot be read.
std::vector<std::string> SourceLines(const std::string& relativePath);

// Without blanks at either end.
std::string Trimmed(const std::string& s);

// The cells of a Markdown table row "| a | b |": {"a", "b"}, trimmed.
std::vector<std::string> TableCells(const std::string& row);

// The lines of a Markdown table: those starting with "| " after the first line starting with
// `head` below the heading line `heading`, the rule under the head left out.
std::vector<std::string> MarkdownTable(const std::vector<std::string>& lines, const std::string& heading,
                                       const std::string& head);

// A tagged paragraph (.TP) of a manual page: its tag as set (".BR \\-h \", \" \\-\\-help" is
// "-h, --help"), and the lines of its text.
struct ManEntry {
  std::string tag;
  std::vector<std::string> text;
};
// The tagged paragraphs of the section `.SH name` of a manual page.
std::vector<ManEntry> ManSection(const std::vector<std::string>& lines, const std::string& name);

// LANGUAGE set for the scope, put back after it.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language);
  ~ScopedLanguage();
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The part of --help in `language` that starts with the first line of `expected` and is as
// long; empty when no line is that one.
inline std::string UsagePart(const char* language, const std::string& expected) {
  const ScopedLanguage in(language);
  const std::string usage = sim::UsageText();
  const std::size_t at = usage.find(expected.substr(0, expected.find('\n') + 1));
  return at == std::string::npos ? "" : usage.substr(at, expected.size());
}

// ---- the definitions: inline, so IO_SOURCE_DIR is the including test's ----


inline std::vector<std::string> SourceLines(const std::string& relativePath) {
  std::ifstream in(std::string(IO_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

inline std::vector<std::string> TableCells(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row);
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(Trimmed(cell));
  if (!cells.empty()) cells.erase(cells.begin());  // before the first bar
  return cells;
}

inline std::vector<std::string> MarkdownTable(const std::vector<std::string>& lines, const std::string& heading,
                                       const std::string& head) {
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != heading) ++at;
  while (at < lines.size() && lines[at].rfind(head, 0) != 0) ++at;
  std::vector<std::string> rows;
  for (at += 2; at < lines.size() && lines[at].rfind("| ", 0) == 0; ++at) rows.push_back(lines[at]);
  return rows;
}

// A line of font macros (.B, .BR, .BI, ...) as it is set: .B joins its words with blanks, the
// alternating ones run theirs together; quotes group, "\\-" is a hyphen.
inline std::string RoffSet(const std::string& line) {
  const std::size_t blank = line.find(' ');
  const bool joined = line.substr(0, blank) == ".B";
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (std::size_t i = blank == std::string::npos ? line.size() : blank + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any || !word.empty()) words.push_back(word);
      word.clear();
      any = false;
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      word += '-';
      ++i;
    } else {
      word += c;
    }
  }
  if (any || !word.empty()) words.push_back(word);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i > 0 && joined ? " " : "") + words[i];
  return out;
}

inline std::vector<ManEntry> ManSection(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<ManEntry> entries;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH " + name;
    } else if (inside && line.rfind(".TP", 0) == 0 && i + 1 < lines.size()) {
      entries.push_back({RoffSet(lines[++i]), {}});
    } else if (inside && line.rfind(".PP", 0) == 0) {
      inside = false;  // the section's text after its list
    } else if (inside && !entries.empty()) {
      entries.back().text.push_back(line);
    }
  }
  return entries;
}

inline ScopedLanguage::ScopedLanguage(const char* language) {
  if (const char* v = std::getenv("LANGUAGE")) saved_ = v;
  ::setenv("LANGUAGE", language, 1);
}

inline ScopedLanguage::~ScopedLanguage() {
  if (saved_) ::setenv("LANGUAGE", saved_->c_str(), 1);
  else ::unsetenv("LANGUAGE");
}

}  // namespace iotest
