// The dialog in a real X window under its own Xvfb, answered with real key events (xdotool).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/window/eingabe.h"
#include "kernel/window/fenstergraf.h"
#include "kernel/backend/sdl_backend.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace kernel {
namespace {

bool Executable(const char* path) { return access(path, X_OK) == 0; }

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits at most `limit` for the child; kills it when it overruns. Returns its exit status.
int Reap(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the pixels of one colour in a binary PPM file (P6, maxval 255); -1 when unreadable.
long CountInPpm(const std::string& path, int r, int g, int b) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
    return -1;
  in.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  if (!in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size())))
    return -1;
  long n = 0;
  for (std::size_t i = 0; i + 2 < px.size(); i += 3)
    n += px[i] == r && px[i + 1] == g && px[i + 2] == b;
  return n;
}

struct RealRun {
  std::string answer;
  bool asked = false;
  std::chrono::steady_clock::time_point deadline;
};
RealRun run;

void AskOnce(Kernel& k) {
  if (!MainWindowActive(k)) return;
  run.answer = "x";
  AskString(k.dialog, "Name ?", run.answer);
  run.asked = true;
  TerminateProgram();
}

void Step(Kernel& k) {
  // Bound the run: if the key sender never gets through, the program still ends.
  if (std::chrono::steady_clock::now() > run.deadline) TerminateProgram();
  if (!k.Started) k.StartProc();
}

TEST(DialogInXvfb, RealKeysReachTheEditAndEnterCloses) {
  // scripts/deps installs both.
  ASSERT_TRUE(Executable("/usr/bin/Xvfb")) << "Xvfb not installed";
  ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool not installed";
  iotest::XvfbServer x;
  ASSERT_TRUE(x.Running()) << x.Problem();
  setenv("DISPLAY", x.display().c_str(), 1);
  std::unique_ptr<Backend> backend;
  try {
    backend = CreateSdlBackend();
  } catch (const std::exception& e) {
    FAIL() << "no SDL backend on " << x.display() << ": " << e.what()
           << (x.Running() ? "" : "; " + x.Problem());
  }

  // Find the dialog, focus it (there is no window manager), type, look at the screen, Enter.
  char dirTemplate[] = "/tmp/eingabe_xvfb_XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string screen = dir + "/screen.ppm";
  std::string shot;
  if (const char* p = std::getenv("IO_DIALOG_SCREENSHOT")) shot = p;
  // The program takes keys a moment after the X server gave it the focus. Home moves the
  // caret off the selected default, a change to see and harmless to repeat; Ctrl+A selects
  // it again. Each wait is for a picture: one that changed, or two alike in a row.
  const std::string script =
      "set -e\n"
      "d='" + dir + "'\n"
      "id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Eingabe$' | head -n 1)\n"
      "timeout 10 xdotool windowfocus --sync \"$id\"\n"
      "shot() { import -window \"$id\" -depth 8 \"rgb:$d/$1\"; }\n"
      "steady() {\n"
      "  shot a.rgb\n"
      "  for i in $(seq 100); do\n"
      "    sleep 0.1; shot b.rgb\n"
      "    if cmp -s \"$d/a.rgb\" \"$d/b.rgb\"; then return 0; fi\n"
      "    mv \"$d/b.rgb\" \"$d/a.rgb\"\n"
      "  done\n"
      "  return 1\n"
      "}\n"
      "steady; cp \"$d/a.rgb\" \"$d/asked.rgb\"\n"
      "for i in $(seq 100); do\n"
      "  xdotool key Home; shot probe.rgb\n"
      "  if ! cmp -s \"$d/asked.rgb\" \"$d/probe.rgb\"; then break; fi\n"
      "  sleep 0.1\n"
      "done\n"
      "if cmp -s \"$d/asked.rgb\" \"$d/probe.rgb\"; then exit 3; fi\n"  // never took a key
      "xdotool key ctrl+a\n"
      "for i in $(seq 100); do\n"
      "  shot probe.rgb; if cmp -s \"$d/asked.rgb\" \"$d/probe.rgb\"; then break; fi; sleep 0.1\n"
      "done\n"
      "cmp -s \"$d/asked.rgb\" \"$d/probe.rgb\"\n"
      "xdotool type --delay 30 abc\n"
      "xdotool key BackSpace\n"
      "xdotool type --delay 30 Z\n"
      // The edit changed, then stands: every key has been taken.
      "for i in $(seq 100); do\n"
      "  shot probe.rgb; if ! cmp -s \"$d/asked.rgb\" \"$d/probe.rgb\"; then break; fi; sleep 0.1\n"
      "done\n"
      "steady\n"
      "import -window root -depth 8 '" + screen + "' || true\n" +
      (shot.empty() ? std::string() : "import -window root '" + shot + "' || true\n") +
      "xdotool key Return\n";
  const pid_t sender = Spawn({"/bin/sh", "-c", script});
  ASSERT_GT(sender, 0);

  run = RealRun{};
  run.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  Kernel k;
  const int rc = RunApplication(k, *backend, [&k] { AskOnce(k); }, [&k] { Step(k); });
  const int senderStatus = Reap(sender, std::chrono::seconds(10));
  backend.reset();

  // A server that ended under the test explains whatever fails below.
  EXPECT_TRUE(x.Running()) << x.Problem();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(senderStatus, 0);
  EXPECT_TRUE(run.asked) << "the dialog never closed";
  EXPECT_EQ(run.answer, "abZ");
  // The dialog was on the screen, not just holding the focus: its two button pictures show.
  const long green = CountInPpm(screen, 0, 192, 0), red = CountInPpm(screen, 208, 0, 0);
  std::filesystem::remove_all(dir);
  EXPECT_GT(green, 10) << "check mark of OK not visible on the screen";
  EXPECT_GT(red, 10) << "sign of Abbruch not visible on the screen";
}

}  // namespace
}  // namespace kernel
