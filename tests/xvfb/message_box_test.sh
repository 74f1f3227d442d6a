#!/usr/bin/env bash
# An error in a real X window on its own Xvfb: the program's own message box shows it, with
# no help of the desktop (no zenity, no X core fonts needed); Enter closes it and the run goes
# on; Ctrl+C in it and SIGTERM while it is open end the program with status 0.
# Usage: message_box_test.sh <path-to-Io> <build-dir>
set -uo pipefail

io=$(realpath "$1")
build=$(realpath "$2")
for tool in Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

# A desktop helper that would show a box instead of the program: present, it must not be
# asked. One that fails at once stands in for any.
mkdir "$work/bin"
printf '#!/bin/sh\necho asked >>"%s/helper.log"\nexit 1\n' "$work" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
cp "$work/bin/zenity" "$work/bin/kdialog"
export PATH="$work/bin:$PATH"

start_xvfb
# The server without X core fonts: a box that needed them could draw no text.
xset fp= "$work/bin" >/dev/null 2>&1 || true

# The visible window of the program with the smallest area: the box over the main window.
box_window() {
  local id best="" area best_area=0
  for id in $(xdotool search --onlyvisible --pid "$io_pid" 2>/dev/null); do
    area=$(xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h }')
    [ "${area:-0}" -lt $((1280 * 1024)) ] || continue
    if [ -z "$best" ] || [ "$area" -lt "$best_area" ]; then best=$id; best_area=$area; fi
  done
  [ -n "$best" ] && [ "$(xdotool getwindowname "$best")" = Io ] && echo "$best"
}

# Pixels of one colour in the window's picture $1 (raw RGB).
count() {
  od -An -v -tu1 -w3 "$1" | awk -v r="$2" -v g="$3" -v b="$4" '$1 == r && $2 == g && $3 == b { n++ } END { print n + 0 }'
}

# Starts Io with a parameter file that is not there and waits for its message box; sets box.
start_with_error() {
  (cd "$work" && exec "$io" fehlt.par) >"$work/io.log" 2>&1 &
  io_pid=$!
  wait_for 150 box_window || fail "no message box for the missing parameter file"
  box=$(box_window) || fail "the message box went away"
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  wait_steady "$box" 100 || fail "the message box does not stand still"
}

start_with_error
grep -q "Parameterdatei nicht gefunden: fehlt.par" "$work/io.log" || fail "no line on stderr"
# Drawn by the program: the red icon, the green check mark of OK, black text; and as wide
# as the message needs.
cp "$work/steady.rgb" "$work/box.rgb"
red=$(count "$work/box.rgb" 208 0 0)
green=$(count "$work/box.rgb" 0 192 0)
ink=$(count "$work/box.rgb" 0 0 0)
[ "$red" -ge 400 ] || fail "the box has $red pixels of the icon's red"
[ "$green" -ge 10 ] || fail "the box has $green pixels of the check mark's green"
[ "$ink" -ge 400 ] || fail "the box has $ink black pixels: no text"
width=$(xwininfo -id "$box" | awk '/Width:/ { print $2 }')
[ "$width" -ge 300 ] || fail "the box is $width pixels wide"
[ -e "$work/helper.log" ] && fail "a desktop helper was asked to show the message"
import -window root "$build/xvfb_message_box.png" 2>/dev/null
[ -n "${IO_MESSAGE_BOX_SCREENSHOT:-}" ] && import -window root "$IO_MESSAGE_BOX_SCREENSHOT"
echo "ok: the message box shows the error ($red red, $green green, $ink black pixels)"

# Enter closes it; the questions follow, as without a parameter file.
xdotool key Return
asked() { [ -n "$(xdotool search --onlyvisible --pid "$io_pid" --name '^Eingabe$' 2>/dev/null)" ]; }
wait_for 100 asked || fail "no question after the message box was closed"
no_box() { ! box_window; }
wait_for 50 no_box || fail "the message box stays open after Enter"
echo "ok: Enter closes the box and the questions follow"
kill -INT "$io_pid"
expect_orderly_end "SIGINT at the question"

# Ctrl+C in the open box ends the program.
start_with_error
xdotool key ctrl+c
expect_orderly_end "Ctrl+C in the message box"

# So does SIGTERM while it is open.
start_with_error
kill -TERM "$io_pid"
expect_orderly_end "SIGTERM while the message box is open"
echo "PASS"
