// The platform's input/output error: a German message naming the file.
#pragma once

#include <stdexcept>
#include <string>

namespace kernel {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for an errno value, worded as the platform words such errors, with the file
// name, e.g. "Dateizugriff verweigert: Io01.gif" or "E/A-Fehler 28: Io01.gif".
std::string IoErrorMessage(int err, const std::string& fileName);

}  // namespace kernel
