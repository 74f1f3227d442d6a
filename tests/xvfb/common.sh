# Shared by the real-window tests: process clean-up, bounded waits and a private Xvfb.
# The sourcing script sets $work (a temporary folder) and may set $io_pid.

xvfb_pid=""
xvfb_display=""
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

# A failure while the X server is gone names the server's end: the likely cause.
fail() {
  echo "FAIL: $*"
  if [ -n "$xvfb_pid" ] && ! xvfb_alive; then
    local server="Xvfb, pid $xvfb_pid${xvfb_display:+, display $xvfb_display}"
    local log="its log $work/xvfb.log"
    [ -s "$work/xvfb.log" ] && log+=":" || log+=" is empty"
    echo "  the X server ($server) has ended; $log"
    sed 's/^/  Xvfb: /' "$work/xvfb.log"
  fi
  [ -f "$work/io.log" ] && sed 's/^/  Io: /' "$work/io.log"
  exit 1
}

xvfb_alive() { kill -0 "$xvfb_pid" 2>/dev/null; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    [ -z "$xvfb_pid" ] || xvfb_alive || fail "the X server ended while waiting for: $*"
    sleep 0.1
  done
  return 1
}

# Starts a private Xvfb (1280x1024, or the size $1, 24 bits) and exports its display. The server picks a
# free display itself and writes its number, then a newline, once it takes clients: a
# number guessed from free lock files may be taken by another test starting at the same time.
# Without -noreset the server resets whenever its last client leaves, and drops a client that
# connects meanwhile: Io starting while xdotool polls for its window.
start_xvfb() {
  local i n=""
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024}x24" -nolisten tcp \
    3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 200; i++)); do
    # The number and its newline come in two writes.
    if [ -s "$work/xvfb.display" ] && [ -z "$(tail -c 1 "$work/xvfb.display")" ]; then
      read -r n <"$work/xvfb.display"
      break
    fi
    xvfb_alive || fail "Xvfb ended before it took clients"
    sleep 0.1
  done
  [ -n "$n" ] || fail "Xvfb did not take clients within 20 s"
  [[ $n =~ ^[0-9]+$ ]] || fail "Xvfb reported display \"$n\""
  xvfb_display=":$n"
  export DISPLAY=$xvfb_display
}

# Waits for Io to end, up to $2 tenths of a second (10 s unless given), and checks its status is 0.
expect_orderly_end() {
  local how=$1 tries=${2:-100}
  for ((i = 0; i < tries; i++)); do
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

# Prints the id of the visible window with this exact name; fails when there is none.
window_named() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] && echo "$id"
}
