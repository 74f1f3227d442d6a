#!/usr/bin/env bash
# The main window on its own Xvfb: borderless over the whole screen, showing what the
# program drew, and every orderly end (Ctrl+C, SIGTERM, SIGINT, a close request) exits with status 0.
# Usage: window_test.sh <path-to-Io> <build-dir>
set -uo pipefail

io=$(realpath "$1")
build=$(realpath "$2")
for tool in Xvfb xdotool xwininfo xdpyinfo import convert timeout; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

start_xvfb

# The largest visible window of the process: the main window, not a dialog.
main_window() {
  local id best="" area best_area=0
  for id in $(xdotool search --onlyvisible --pid "$io_pid" 2>/dev/null); do
    area=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h }')
    if [ "${area:-0}" -gt "$best_area" ]; then best=$id; best_area=$area; fi
  done
  [ -n "$best" ] && echo "$best"
}

colours() {
  import -window root "$work/screen.png" 2>/dev/null &&
    convert "$work/screen.png" -format '%k' info:
}
drawn() { [ "$(colours)" -ge 3 ]; }

# Starts Io in its own working folder; sets io_pid and win. Returns once the program shows
# its first question (without arguments) or its drawn scene (with the sample parameter file):
# it is then in its event loop.
start_io() {
  (cd "$work" && exec "$io" "$@") >"$work/io.log" 2>&1 &
  io_pid=$!
  timeout 15 xdotool search --sync --onlyvisible --pid "$io_pid" >/dev/null 2>&1
  if [ $# -eq 0 ]; then
    asking() { xdotool search --onlyvisible --pid "$io_pid" --name '^Eingabe$'; }
    wait_for 150 asking || fail "no dialog"
  else
    wait_for 50 drawn || fail "the window shows $(colours) colours, not the drawn scene"
  fi
  win=$(main_window) || fail "no main window"
}

# 1. The window covers the screen and shows what the program drew; SIGTERM ends it.
# The sample parameter file answers the questions, so the picture comes at once.
par=$(dirname "$io")/beispiel.par
[ -f "$par" ] || fail "beispiel.par beside $io"
start_io beispiel.par
info=$(xwininfo -id "$win")
field() { echo "$info" | sed -n "s/^ *$1: *//p"; }
[ "$(field 'Absolute upper-left X')" = 0 ] || fail "window x: $(field 'Absolute upper-left X')"
[ "$(field 'Absolute upper-left Y')" = 0 ] || fail "window y: $(field 'Absolute upper-left Y')"
[ "$(field Width)" = 1280 ] || fail "window width $(field Width)"
[ "$(field Height)" = 1024 ] || fail "window height $(field Height)"
[ "$(field 'Border width')" = 0 ] || fail "window border $(field 'Border width')"
# The program cleared to its background and drew the scene on it: start_io waited until the
# framebuffer reached the window and showed more than one colour.
cp "$work/screen.png" "$build/xvfb_window_start.png" 2>/dev/null
kill -TERM "$io_pid"
expect_orderly_end SIGTERM

# 2. SIGINT.
start_io
kill -INT "$io_pid"
expect_orderly_end SIGINT

# 3. A real Ctrl+C key event in the main window. The sample parameter file answers the
# questions, so no dialog takes the keyboard.
start_io beispiel.par
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key ctrl+c
expect_orderly_end "Ctrl+C"

# 4. A close request (WM_DELETE_WINDOW, as a window manager sends it). xdotool can only
# destroy a window, so a small Xlib client sends the message.
# scripts/deps installs both (g++ brings cc, libsdl2-dev the Xlib headers).
command -v cc >/dev/null || fail "no C compiler for the close helper"
[ -f /usr/include/X11/Xlib.h ] || fail "no Xlib headers for the close helper"
cat >"$work/close.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) return 1;
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
EOF
cc -o "$work/close" "$work/close.c" -lX11 || fail "cannot build the close helper"
start_io
"$work/close" "$win" || fail "close request not sent"
expect_orderly_end "a close request"

echo "PASS"
