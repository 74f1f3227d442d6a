// The POSIX calls the program makes, on Windows. Every source of the Windows build sees this
// first (-include). File names are UTF-8 throughout: the manifest sets the process's code
// page to UTF-8, so the C library's narrow calls take them as they are.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

// Handles are not inherited unless asked for; a child never sees these files.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef SIGHUP
#define SIGHUP 1  // no such signal here; setting a handler for it fails harmlessly
#endif

// No symbolic links to tell apart.
#define lstat(path, buf) stat(path, buf)
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
static inline ssize_t io_readlink(const char*, char*, size_t) {
  errno = EINVAL;  // not a link
  return -1;
}
#define readlink(path, buffer, size) io_readlink(path, buffer, size)

static inline int io_fchmod(int, mode_t) { return 0; }
#define fchmod(fd, mode) io_fchmod(fd, mode)
#define fsync(fd) _commit(fd)

// rename() here refuses an existing target; POSIX replaces it in one step.
int io_rename(const char* from, const char* to);
#define rename(from, to) io_rename(from, to)

// A new file of its own, named by replacing the template's trailing XXXXXX; binary, read and
// write.
int io_mkstemp(char* name);
#define mkstemp(name) io_mkstemp(name)

// Reads at an offset and leaves the file's position where it was.
ssize_t io_pread(int fd, void* buffer, size_t bytes, long long offset);
#define pread(fd, buffer, bytes, offset) io_pread(fd, buffer, bytes, offset)

static inline int io_setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != NULL) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
#define setenv(name, value, overwrite) io_setenv(name, value, overwrite)

// What the program asks of sigaction: one handler, no flags.
typedef int sigset_t_io;
struct sigaction {
  void (*sa_handler)(int);
  sigset_t_io sa_mask;
  int sa_flags;
};
static inline int sigemptyset(sigset_t_io* set) {
  *set = 0;
  return 0;
}
static inline int io_sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  void (*previous)(int) = act ? signal(sig, act->sa_handler) : SIG_DFL;
  if (previous == SIG_ERR) return -1;
  if (old) {
    old->sa_handler = previous;
    old->sa_mask = 0;
    old->sa_flags = 0;
  }
  return 0;
}
#define sigaction(sig, act, old) io_sigaction(sig, act, old)

#ifdef __cplusplus
}
#endif
