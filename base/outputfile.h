// Where a file the program writes goes: the file a name stands for, or a device written as is.
#pragma once

#include <string>

namespace kernel {

// A symbolic link is followed to the file it names, which need not exist yet: that file is
// replaced and the link stays. A device, a pipe or a socket is no file to replace: it is opened
// and written as it is, as `-o /dev/null` means to every program.
struct OutputTarget {
  std::string path;     // the file to create or replace, links followed; the name itself if direct
  bool direct = false;  // written as it is, never replaced
  int error = 0;        // an errno value when the links cannot be followed (ELOOP)
};
OutputTarget ResolveOutput(const std::string& name);

}  // namespace kernel
