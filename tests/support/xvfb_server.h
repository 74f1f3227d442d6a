// A private Xvfb for a test or a benchmark. The server picks a free display itself
// (-displayfd) and reports it once it takes clients: a number chosen because its lock file
// is absent can be taken by another process starting at the same moment. Header-only, as
// the benchmarks do not link the test support library.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace iotest {

class XvfbServer {
 public:
  // Starts Xvfb with one 1280x1024 screen of 24 bits and no TCP, and waits up to 20 s until
  // it takes clients.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N" once the server took clients; empty when it never did.
  const std::string& display() const { return display_; }
  // Whether the server took clients and has not ended since.
  bool Running();
  // Why the server is not running, with its log; empty while it runs.
  std::string Problem();

 private:
  void Ended(int status);
  void Stop();
  void RemoveLog();
  static void AtExit();

  // Servers not yet destroyed. A process can end without destroying them: Xlib ends it
  // when its server goes away.
  inline static XvfbServer* live_ = nullptr;
  XvfbServer* next_ = nullptr;
  pid_t owner_ = getpid();  // a forked child that exits must not stop its parent's server

  pid_t pid_ = -1;
  std::string display_;
  std::string log_;  // the server's stdout and stderr
  std::string why_;  // set once the server is known not to run
};

inline XvfbServer::XvfbServer() {
  static const bool registered = std::atexit(AtExit) == 0;
  (void)registered;
  next_ = live_;
  live_ = this;
  const std::string pattern = (std::filesystem::temp_directory_path() / "io_xvfb_XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int logFd = mkostemp(name.data(), O_CLOEXEC);
  if (logFd < 0) {
    why_ = std::string("no log file for Xvfb: ") + std::strerror(errno);
    return;
  }
  log_ = name.data();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why_ = std::string("no pipe for Xvfb: ") + std::strerror(errno);
    close(logFd);
    return;
  }
  // Above 3, so that the child's dup2 onto 3 is never a no-op that keeps close-on-exec.
  const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[1]);
  const int readEnd = fds[0];

  // Without -noreset the server resets whenever its last client leaves, and drops a client
  // that connects meanwhile: a program starting while a short-lived client comes and goes.
  std::vector<std::string> args{"Xvfb", "-displayfd",   "3",         "-noreset", "-screen",
                                "0",    "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, logFd, 1);
  posix_spawn_file_actions_adddup2(&actions, logFd, 2);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
  const int spawned =
      writeEnd < 0 ? EMFILE : posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(logFd);
  if (writeEnd >= 0) close(writeEnd);
  if (spawned != 0) {
    pid_ = -1;
    why_ = std::string("Xvfb could not be started: ") + std::strerror(spawned);
    close(readEnd);
    return;
  }

  // The number, then a newline, once the server takes clients; end of file if it ends first.
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool closed = false;
  while (got.find('\n') == std::string::npos && !closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{readEnd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[32];
    const ssize_t n = read(readEnd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      closed = true;
    else
      got.append(buf, static_cast<std::size_t>(n));
  }
  close(readEnd);
  const std::size_t end = got.find('\n');
  if (end != std::string::npos && end > 0 && got.find_first_not_of("0123456789") == end) {
    display_ = ':' + got.substr(0, end);
    return;
  }
  if (closed) {
    // It closed the pipe without a number: it is ending, give it a moment to do so.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        Ended(status);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (pid_ > 0) {
    why_ = !got.empty() ? "Xvfb reported display \"" + got + "\""
           : closed     ? "Xvfb closed its pipe without reporting a display"
                        : "Xvfb took no clients within 20 s";
    Stop();
  }
}

inline XvfbServer::~XvfbServer() {
  for (XvfbServer** p = &live_; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
  Stop();
  RemoveLog();
}

inline void XvfbServer::RemoveLog() {
  std::error_code ignored;
  if (!log_.empty()) std::filesystem::remove(log_, ignored);
  log_.clear();
}

// At exit says which server had ended, the likely cause of an abrupt end; stops the rest.
inline void XvfbServer::AtExit() {
  for (XvfbServer* s = live_; s; s = s->next_) {
    if (s->owner_ != getpid()) continue;
    if (!s->display_.empty() && !s->Running())
      std::fprintf(stderr, "X server gone before this process ended: %s\n", s->Problem().c_str());
    s->Stop();
    s->RemoveLog();
  }
}

// `status` as from waitpid; -1 when it is unknown.
inline void XvfbServer::Ended(int status) {
  why_ = "Xvfb (pid " + std::to_string(pid_) + (display_.empty() ? "" : ", display " + display_) +
         ") ended";
  if (status != -1 && WIFEXITED(status))
    why_ += " with status " + std::to_string(WEXITSTATUS(status));
  else if (status != -1 && WIFSIGNALED(status))
    why_ += " by signal " + std::to_string(WTERMSIG(status));
  pid_ = -1;
}

inline bool XvfbServer::Running() {
  if (pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_)
      Ended(status);
    else if (r < 0)
      Ended(-1);  // reaped elsewhere: gone all the same
  }
  return pid_ > 0 && !display_.empty();
}

inline std::string XvfbServer::Problem() {
  if (Running()) return "";
  std::string text = why_;
  if (!log_.empty()) {
    std::ifstream in(log_);
    std::ostringstream s;
    s << in.rdbuf();
    text += "; its log " + log_ + (s.str().empty() ? " is empty" : ":\n" + s.str());
  }
  return text;
}

inline void XvfbServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t r = 0;
    for (int i = 0; i < 250 && (r = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (r == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
}

}  // namespace iotest
