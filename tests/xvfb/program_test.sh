#!/usr/bin/env bash
# The program in a real X window on its own Xvfb: real keys, a snapshot that equals the
# window's pixels, a restart through the dialog, Ctrl+C ends it with status 0.
# Usage: program_test.sh <path-to-Io> <build-dir>
set -uo pipefail

io=$(realpath "$1")
build=$(realpath "$2")
for tool in Xvfb xdotool import convert cmp; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
[ -f "$(dirname "$io")/beispiel.par" ] || { echo "FAIL: beispiel.par beside $io"; exit 1; }

work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

start_xvfb

# The program, started from a working folder of its own with the sample parameter file.
(cd "$work" && exec "$io" beispiel.par) >"$work/io.log" 2>&1 &
io_pid=$!
wait_for 150 window_named Io || fail "no main window"
main=$(window_named Io) || fail "the main window went away"
# Keys without a focused window of the program go to the main window.
xdotool windowfocus "$main" 2>/dev/null

# Faster, then single steps: the picture stands until the next key.
xdotool key Right Right
xdotool key e
wait_steady "$main" 300 || fail "the picture does not stand still after e"
kill -0 "$io_pid" 2>/dev/null || fail "Io ended early"
import -window "$main" "$work/before.png" || fail "no screenshot"

# The snapshot shows the picture before the step of its tick: the one just captured. It is
# renamed into place when complete.
xdotool key s
wait_for 100 test -s "$work/Io01.gif" || fail "Io01.gif was not written"
convert "$work/Io01.gif" -depth 8 "rgb:$work/gif.rgb" || fail "Io01.gif does not decode"
convert "$work/before.png" -depth 8 "rgb:$work/window.rgb" || fail "screenshot does not convert"
geometry_gif=$(identify -format '%wx%h' "$work/Io01.gif")
geometry_win=$(identify -format '%wx%h' "$work/before.png")
[ "$geometry_gif" = "$geometry_win" ] || fail "snapshot $geometry_gif, window $geometry_win"
cmp -s "$work/gif.rgb" "$work/window.rgb" || fail "snapshot pixels differ from the window"
cp "$work/before.png" "$build/xvfb_program_window.png" 2>/dev/null

# Esc: the questions come in the dialog; a new factor 7, the other answers as before.
xdotool key Escape
# Answers the question on display; returns once the dialog has gone or shows another picture.
answer() {
  local dialog
  wait_for 100 window_named Eingabe || fail "no dialog for: $*"
  dialog=$(window_named Eingabe) || fail "the dialog went away"
  take_dialog_keys "$dialog" || fail "the dialog does not take keys"
  cp "$work/asked.rgb" "$work/answered.rgb"
  if [ -n "$1" ]; then
    xdotool type --delay 50 "$1"
    typed() { shot "$dialog" "$work/typed.rgb" && ! cmp -s "$work/asked.rgb" "$work/typed.rgb"; }
    wait_for 100 typed || fail "the typed answer does not show"
    wait_steady "$dialog" 100 || fail "the dialog does not stand still"
    cp "$work/steady.rgb" "$work/answered.rgb"
  fi
  xdotool key Return
  moved_on() {
    [ "$(window_named Eingabe)" != "$dialog" ] ||
      ! shot "$dialog" "$work/now.rgb" || ! cmp -s "$work/answered.rgb" "$work/now.rgb"
  }
  wait_for 100 moved_on || fail "the dialog stays on its question after Return"
}
answer 7
answer ""
answer ""
no_dialog() { ! window_named Eingabe; }
wait_for 50 no_dialog ||
  fail "the dialog stays open after the last answer"

# The new run: running again, its snapshot shows the new factor.
xdotool windowfocus "$main" 2>/dev/null
xdotool key s
wait_for 100 test -s "$work/Io02.gif" || fail "Io02.gif was not written after the restart"
cp "$work/Io02.gif" "$build/xvfb_program_restart.gif" 2>/dev/null
# The factor line at the bottom left differs from the first run's (" cSim = c/3" then 7).
crop() { convert "$1" -gravity SouthWest -crop 200x40+0+0 +repage -depth 8 "rgb:$2"; }
crop "$work/Io01.gif" "$work/line1.rgb"
crop "$work/Io02.gif" "$work/line2.rgb"
cmp -s "$work/line1.rgb" "$work/line2.rgb" && fail "the factor line did not change"

# Ctrl+C ends the program in the orderly way.
xdotool key ctrl+c
expect_orderly_end Ctrl+C
echo "PASS"
