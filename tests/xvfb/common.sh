# Shared by the real-window tests: process clean-up, bounded waits and a private Xvfb.
# The sourcing script sets $work (a temporary folder) and may set $io_pid.

xvfb_pid=""
io_pid=""

stop() {
  kill "$1" 2>/dev/null || return 0
  for ((i = 0; i < 30; i++)); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  [ -n "$io_pid" ] && stop "$io_pid"
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/io.log" ] && sed 's/^/  Io: /' "$work/io.log"
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Starts Xvfb (1280x1024, 24 bits) on the first free display from $1 to $2 and exports it.
start_xvfb() {
  local display="" n
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || fail "no free display"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  wait_for 100 xdotool getdisplaygeometry || fail "Xvfb did not start on $display"
}

# Waits for Io to end and checks its status is 0.
expect_orderly_end() {
  local how=$1
  for ((i = 0; i < 100; i++)); do
    kill -0 "$io_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$io_pid" 2>/dev/null && fail "Io still runs after $how"
  wait "$io_pid"
  local status=$?
  io_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after $how"
  echo "ok: $how ends Io with status 0"
}

# A window's pixels as raw RGB in file $2.
shot() { import -window "$1" -depth 8 "rgb:$2" 2>/dev/null; }

# Waits up to $2 tenths of a second until two screenshots of window $1 in a row are equal:
# the program has stopped drawing in it. The picture is left in $work/steady.rgb.
wait_steady() {
  local win=$1 tries=$2 i
  shot "$win" "$work/steady.rgb" || return 1
  for ((i = 0; i < tries; i++)); do
    sleep 0.1
    shot "$win" "$work/next.rgb" || return 1
    cmp -s "$work/steady.rgb" "$work/next.rgb" && return 0
    mv "$work/next.rgb" "$work/steady.rgb"
  done
  return 1
}

# Focuses the dialog $1 and waits until the program takes its keys, a moment after the X
# server has moved the focus. Home moves the caret off the selected answer, a change to see
# and harmless to repeat; Ctrl+A selects the answer again, as the dialog was shown. The
# question's picture is left in $work/asked.rgb.
take_dialog_keys() {
  local dialog=$1 i
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  wait_steady "$dialog" 100 || return 1
  cp "$work/steady.rgb" "$work/asked.rgb"
  for ((i = 0; i < 100; i++)); do
    xdotool key Home
    shot "$dialog" "$work/probe.rgb" || return 1
    cmp -s "$work/asked.rgb" "$work/probe.rgb" || break
    sleep 0.1
  done
  cmp -s "$work/asked.rgb" "$work/probe.rgb" && return 1
  xdotool key ctrl+a
  shows_asked() { shot "$dialog" "$work/probe.rgb" && cmp -s "$work/asked.rgb" "$work/probe.rgb"; }
  wait_for 100 shows_asked
}
