// Where the running program's own file is: its folder holds the sample file, the fonts on
// Windows, and leads to the installed data.
#pragma once

#include <string>

namespace kernel {

// The full path of the program's executable, folders separated by "/" on every system (UTF-8);
// empty where the system does not say.
std::string ExecutableFile();

}  // namespace kernel
