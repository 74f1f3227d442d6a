/*
 * Reads a text file into Windows-1252 lines, and replaces a file's contents in one step. Reading
 * loads all bytes, settles the encoding for the text as a whole, then splits it. Writing fills a
 * temporary file beside the target and renames it over the target last, so an earlier failure
 * leaves the old file as it was.
 */
#include "base/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/cp1252.h"
#include "base/ioerror.h"

namespace kernel {
namespace {

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(IoErrorMessage(errno, path));
  std::string data;
  struct stat st {};
  // The size only saves reallocations; the loop below reads until the end, whatever fstat
  // reported.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      throw IoError(IoErrorMessage(err, path));
    }
  }
  ::close(fd);
  return data;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path) {
  std::string data = ReadWholeFile(path);
  std::string_view text(data);
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string converted;
  // One malformed sequence anywhere makes the whole text count as Windows-1252 already. text views
  // data or converted, so both must outlive the splitting.
  if (IsValidUtf8(text)) {
    converted = Utf8ToCp1252(text);
    text = converted;
  }

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a break is kept, while a trailing break adds no empty line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace kernel

namespace kernel {

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty()) throw IoError(IoErrorMessage(ENOENT, path));
  // rename needs write access to the folder only, so a write-protected target has to be refused
  // here.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
    throw IoError(IoErrorMessage(EACCES, path));
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw IoError(IoErrorMessage(errno, path));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw IoError(IoErrorMessage(err, path));
  };
  // mkstemp creates 0600; the file gets the permissions of any newly created file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) fail(r < 0 ? errno : EIO);
    done += static_cast<std::size_t>(r);
  }
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  if (::fsync(fd) != 0) fail(errno);
  // fail would close the descriptor a second time, so this branch cleans up by itself.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError(IoErrorMessage(err, path));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError(IoErrorMessage(err, path));
  }
}

}  // namespace kernel
