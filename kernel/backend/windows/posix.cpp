// The POSIX calls of posix.h and include/sys/, on the Windows API.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sys/ioctl.h>
#include <sys/mman.h>

extern "C" {

// Without MOVEFILE_COPY_ALLOWED a file cannot move to another volume; that error, like any other
// not listed, becomes EIO.
int io_rename(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
  }
  return -1;
}

// Random enough that two programs in one folder do not meet; O_EXCL settles it if they do.
int io_mkstemp(char* name) {
  const size_t n = strlen(name);
  if (n < 6 || strcmp(name + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  // Seeded on the first call; later calls carry the sequence on instead of starting over with
  // names already taken.
  if (state == 0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    state = static_cast<unsigned long long>(now.QuadPart) ^
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat with short periods, so the digits come from higher
    // ones, lowest digit first: v = 37 gives "bbaaaa".
    unsigned long long v = state >> 16;
    for (int i = 0; i < 6; ++i, v /= 36) name[n - 6 + i] = kDigits[v % 36];
    const int fd = _open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
    // Only a taken name leads to another try; any other error returns at once with the errno of
    // _open.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

ssize_t io_pread(int fd, void* buffer, size_t bytes, long long offset) {
  const long long was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  // _read returns an int, so one call asks for at most 1 GiB; a larger request comes back short.
  const unsigned chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<unsigned>(bytes);
  const int n = _read(fd, buffer, chunk);
  // Seeking back may overwrite errno, which must still tell how the read went.
  const int saved = errno;
  _lseeki64(fd, was, SEEK_SET);
  errno = saved;
  return n;
}

void* mmap(void*, size_t bytes, int, int, int, off_t) {
  // The pages arrive zeroed, as those of an anonymous map do.
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return p ? p : MAP_FAILED;
}

// MEM_RELEASE demands size 0 and the address mmap returned: the whole map goes, not a part.
int munmap(void* p, size_t) { return VirtualFree(p, 0, MEM_RELEASE) ? 0 : -1; }

int ioctl(int fd, unsigned long request, struct winsize* size) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // Output redirected to a file has no screen buffer: the call fails and size stays untouched.
  if (request != TIOCGWINSZ || h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info))
    return -1;
  // The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
  size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
  size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
  size->ws_xpixel = size->ws_ypixel = 0;
  return 0;
}

}  // extern "C"
