// The platform's input/output error: a German message naming the file.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

#include "base/cp1252.h"
#include "base/translate.h"

namespace kernel {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file name as the program's text: Linux names are UTF-8 as a rule.
inline std::string FileNameText(const std::string& path) {
  return IsValidUtf8(path) ? Utf8ToCp1252(path) : path;
}

// Worded as the platform words such errors, e.g. "Dateizugriff verweigert: Io01.gif" or
// "E/A-Fehler 28: Io01.gif"; Windows-1252 like every string of the program. Header-only so
// that the GIF writer can use it too.
inline std::string IoErrorMessage(int err, const std::string& fileName) {
  std::string text;
  switch (err) {
    case ENOENT: text = Tr("Datei nicht gefunden"); break;
    case ENOTDIR: text = Tr("Pfad nicht gefunden"); break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: text = Tr("Dateizugriff verweigert"); break;
    case ENOSPC: text = Tr("Kein Speicherplatz mehr auf dem Datentr\xE4ger"); break;
    default: text = TrArgs("E/A-Fehler %1", {std::to_string(err)}); break;
  }
  return text + ": " + FileNameText(fileName);
}

}  // namespace kernel
