// Where the running program's own file is: its folder holds the sample file, the fonts on
// Windows, and leads to the installed data.
#pragma once

#include <string>
#include <string_view>

namespace kernel {

// The full path of the program's executable, folders separated by "/" on every system (UTF-8);
// empty where the system does not say.
std::string ExecutableFile();

#ifdef _WIN32
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

// Whether a file name the user gave says its folder itself ("dir/x.par", "/p/x.par"). Windows
// also separates folders with "\" and names drives ("dir\x.par", "C:\x.par", "C:x.par"); elsewhere
// those are characters of a name.
bool NameHasFolder(std::string_view name, bool windowsNames = kWindowsNames);

}  // namespace kernel
