// Where a file the program writes goes.
#include "base/outputfile.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kernel {

namespace {

// As many links in a row as the kernel itself follows.
constexpr int kMaxLinks = 40;

}  // namespace

OutputTarget ResolveOutput(const std::string& name) {
  OutputTarget t;
  struct stat st {};
  // Whatever the name leads to, through any links (also /dev/stdout's): not a file, no folder.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    t.path = name;
    t.direct = true;
    return t;
  }
  std::string path = name;
  for (int i = 0; i < kMaxLinks; ++i) {
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      t.path = path;
      return t;
    }
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) {
      t.error = n < 0 ? errno : ENAMETOOLONG;
      return t;
    }
    std::string target(buf.data(), static_cast<std::size_t>(n));
    // A relative link is relative to the folder that holds it.
    const std::size_t slash = path.rfind('/');
    if (!target.empty() && target[0] != '/' && slash != std::string::npos)
      target = path.substr(0, slash + 1) + target;
    path = target;
  }
  t.error = ELOOP;
  return t;
}

}  // namespace kernel
