#!/usr/bin/env bash
# --scale 2 on a 2560x2048 screen: the program draws on 1280x1024 and every one of its pixels
# is a 2x2 square of the screen. The questions' screen (main window and dialog) is the one a
# --scale 1 run shows on 1280x1024, enlarged; a click on the enlarged OK button answers; the
# snapshot keeps the program's size and is the window's picture shrunk back.
# Usage: scale_test.sh <path-to-Io> <build-dir>
set -uo pipefail

io=$(realpath "$1")
build=$(realpath "$2")
for tool in Xvfb xdotool xwininfo import convert cmp; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

# Starts Io --scale $1 on a screen of size $2 without a parameter file and waits until the
# first question stands still; the whole screen is left in $work/asked-$1.rgb.
start_asking() {
  start_xvfb "$2"
  (cd "$work" && exec "$io" --scale "$1") >"$work/io.log" 2>&1 &
  io_pid=$!
  wait_for 150 window_named Eingabe || fail "no dialog at --scale $1"
  wait_steady "$(window_named Eingabe)" 100 || fail "the dialog does not stand still at --scale $1"
  wait_steady root 100 || fail "the screen does not stand still at --scale $1"
  cp "$work/steady.rgb" "$work/asked-$1.rgb"
}

# 1. The questions at --scale 1 on 1280x1024, then at --scale 2 on 2560x2048: the same
# picture, each pixel doubled.
start_asking 1 1280x1024
stop "$io_pid"; io_pid=""
stop "$xvfb_pid"; xvfb_pid=""
rm -f "$work/xvfb.display"  # the next server writes its own number there
start_asking 2 2560x2048
convert -size 1280x1024 -depth 8 "rgb:$work/asked-1.rgb" -sample 200% -depth 8 "rgb:$work/asked-1x2.rgb" ||
  fail "cannot enlarge the --scale 1 screen"
cmp -s "$work/asked-1x2.rgb" "$work/asked-2.rgb" ||
  fail "the --scale 2 screen is not the --scale 1 screen enlarged twice"
echo "ok: the questions at --scale 2 are the --scale 1 screen, each pixel 2x2"

# 2. Enter answers the first two questions; a click on OK the third, at the middle of the
# button as the screen shows it: (138, 122) of the dialog's own pixels.
for i in 1 2; do
  wait_for 100 window_named Eingabe || fail "no dialog for question $i"
  dialog=$(window_named Eingabe) || fail "the dialog for question $i went away"
  take_dialog_keys "$dialog" || fail "the dialog does not take keys"
  xdotool key Return
  gone() { ! shot "$dialog" "$work/now.rgb" || ! cmp -s "$work/asked.rgb" "$work/now.rgb"; }
  wait_for 100 gone || fail "Enter did not answer question $i"
done
wait_for 100 window_named Eingabe || fail "no third question"
dialog=$(window_named Eingabe)
wait_steady "$dialog" 100 || fail "the third question does not stand still"
info=$(xwininfo -id "$dialog")
dx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
dy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
xdotool mousemove $((dx + 2 * 138)) $((dy + 2 * 122)) click 1
closed() { ! window_named Eingabe; }
wait_for 100 closed || fail "a click on the enlarged OK button did not answer"
echo "ok: a click on the enlarged OK button answers"

# 3. Single steps, then a snapshot: 1280x1024, and the window is that picture enlarged.
main=$(window_named Io) || fail "no main window"
[ "$(xwininfo -id "$main" | sed -n 's/^ *Width: *//p')" = 2560 ] || fail "the window does not cover the screen"
xdotool windowfocus "$main" 2>/dev/null
xdotool key e
wait_steady "$main" 300 || fail "the picture does not stand still after e"
cp "$work/steady.rgb" "$work/window.rgb"
xdotool key s
wait_for 100 test -s "$work/Io01.gif" || fail "Io01.gif was not written"
[ "$(identify -format '%wx%h' "$work/Io01.gif")" = 1280x1024 ] ||
  fail "the snapshot is $(identify -format '%wx%h' "$work/Io01.gif"), not the program's 1280x1024"
convert "$work/Io01.gif" -sample 200% -depth 8 "rgb:$work/gif-x2.rgb" || fail "Io01.gif does not decode"
cmp -s "$work/gif-x2.rgb" "$work/window.rgb" || fail "the window is not the snapshot enlarged twice"
cp "$work/Io01.gif" "$build/xvfb_scale_snapshot.gif" 2>/dev/null
echo "ok: the snapshot has the program's size; the window shows it enlarged twice"

xdotool key ctrl+c
expect_orderly_end "Ctrl+C at --scale 2"
echo "PASS"
