/*
 * Finds the path of the running executable by asking the system, and tells whether a file name
 * carries a folder or drive.
 */
#include "base/executable.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <vector>
#else
#include <filesystem>
#include <system_error>
#endif

namespace kernel {

std::string ExecutableFile() {
#ifdef _WIN32
  std::vector<wchar_t> wide(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return {};
    // When the buffer is too small, n equals its full size, so only a smaller n means a complete
    // path; otherwise the buffer doubles, from 260 to 520 and so on.
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    wide.resize(wide.size() * 2);
  }
  // The first call only measures. Passing the explicit length keeps the terminator out of the
  // count, and a result of 0 ends in an empty path.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), path.data(), bytes,
                      nullptr, nullptr);
  // The rest of the program splits paths at "/", which Windows takes as well.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
#else
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

bool NameHasFolder(std::string_view name, bool windowsNames) {
  if (name.find('/') != std::string_view::npos) return true;
  if (!windowsNames) return false;
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive || name.find('\\') != std::string_view::npos;
}

}  // namespace kernel
