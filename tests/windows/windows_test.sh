#!/usr/bin/env bash
# Io for Windows as a Windows user runs it, under Wine in a private Xvfb, against the Linux
# build: the texts and exit statuses of the command line, a batch run (log, plot, film) with
# file and folder names with umlauts, Windows' folder names, the window (the dialog answered by
# typed keys, snapshots pixel for pixel the Linux program's pictures, Ctrl+C and the close),
# and the installer.
# Usage: windows_test.sh <Linux build folder (build/release)> <Windows output (build/windows)>
set -uo pipefail

linux=$(realpath "$1")
out=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in wine wineserver Xvfb xdotool import convert unzip cc; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
io=$linux/Io
reference=$linux/web_reference
zip=$(ls "$out"/Io-*-windows.zip 2>/dev/null | head -1)
setup=$(ls "$out"/Io-*-setup.exe 2>/dev/null | head -1)
[ -x "$io" ] && [ -x "$reference" ] || { echo "FAIL: no Io and web_reference in $linux"; exit 1; }
[ -f "$zip" ] && [ -f "$setup" ] || { echo "FAIL: no zip and installer in $out (scripts/windows)"; exit 1; }

work=$(mktemp -d)
source "$here/../xvfb/common.sh"
wine_cleanup() {
  wineserver -k >/dev/null 2>&1
  cleanup
}
trap wine_cleanup EXIT

# A Wine of its own in the work folder: no Mono or Gecko to offer, no menu entries on this
# machine's desktop. The texts are German, the command line's names UTF-8.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export LANGUAGE=de LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
start_xvfb
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
wineserver -w

# The zip as a teacher unpacks it.
unzip -q "$zip" -d "$work/zip" || fail "the zip does not unpack"
dir=$(ls -d "$work"/zip/Io-*)
exe=$dir/Io.exe
for f in Io.exe beispiel.par Io.inf LIESMICH.txt README.txt LICENSE.txt LICENSE-Liberation-fonts.txt \
  LICENSE-SDL2.txt LICENSE-FreeType.txt LiberationMono-Regular.ttf LiberationSans-Bold.ttf; do
  [ -s "$dir/$f" ] || fail "the zip has no $f"
done
ls "$dir"/*.dll >/dev/null 2>&1 && fail "a DLL beside Io.exe: $(ls "$dir"/*.dll)"
echo "ok: the zip holds Io.exe, its fonts, files and licences, and no DLL"

# 1. The command line: the same texts and statuses as the Linux program (Windows ends its
# console lines with CR LF).
compare_call() {
  local what=$1
  shift
  "$io" "$@" >"$work/linux.out" 2>"$work/linux.err"
  local want=$?
  wine "$exe" "$@" >"$work/win.out" 2>"$work/win.err"
  local got=$?
  [ "$got" = "$want" ] || fail "$what: status $got under Wine, $want on Linux"
  for s in out err; do
    tr -d '\r' <"$work/win.$s" >"$work/win.$s.lf"
    cmp -s "$work/linux.$s" "$work/win.$s.lf" ||
      fail "$what: std$s differs: $(diff "$work/linux.$s" "$work/win.$s.lf" | head -5)"
  done
  [ -s "$work/linux.out" ] || [ -s "$work/linux.err" ] || fail "$what: no text at all"
  echo "ok: $what: the same text and status $got"
}
compare_call "--help" --help
compare_call "--help in English" --lang en --help
compare_call "--version" --version
compare_call "an unknown option" --gibtsnicht
compare_call "a batch run without --days" --batch beispiel.par

# 2. A batch run with a parameter file named with an umlaut, in a folder named with one:
# the log byte for byte, the plot and the film the same pictures.
umlaut=$work/Schülerin
mkdir -p "$umlaut/linux" "$umlaut/windows"
for side in linux windows; do cp "$dir/beispiel.par" "$umlaut/$side/Übung.par"; done
batch=(--batch --days 30 --size 400x300 --log Messung.csv --plot Messung.gif --record Film.gif Übung.par)
(cd "$umlaut/linux" && "$io" "${batch[@]}" >result.txt 2>/dev/null) || fail "the Linux batch run failed"
(cd "$umlaut/windows" && wine "$exe" "${batch[@]}" >result.txt 2>"$work/batch.err") ||
  fail "the batch run under Wine failed: $(cat "$work/batch.err")"
for f in Messung.csv Messung.gif Film.gif; do
  [ -s "$umlaut/windows/$f" ] || fail "the batch run under Wine wrote no $f in Schülerin"
done
cmp -s "$umlaut/linux/Messung.csv" "$umlaut/windows/Messung.csv" ||
  fail "the log differs: $(diff "$umlaut/linux/Messung.csv" "$umlaut/windows/Messung.csv" | head -4)"
[ "$(wc -l <"$umlaut/linux/Messung.csv")" -gt 10 ] || fail "the log holds too few events to compare"
cmp -s "$umlaut/linux/result.txt" <(tr -d '\r' <"$umlaut/windows/result.txt") ||
  fail "the result line differs: $(cat "$umlaut/windows/result.txt")"
cc -O1 -o "$work/gif_frames" "$here/gif_frames.c" -lgif || fail "cannot build the GIF decoder"
for f in Messung.gif Film.gif; do
  "$work/gif_frames" "$umlaut/linux/$f" >"$work/linux.frames" || fail "Linux $f does not decode"
  "$work/gif_frames" "$umlaut/windows/$f" >"$work/win.frames" || fail "$f from Wine does not decode"
  cmp -s "$work/linux.frames" "$work/win.frames" || fail "$f decodes to other pictures under Wine"
done
[ "$(sed -n '1s/.*, \([0-9]*\) images/\1/p' "$work/win.frames")" -gt 2 ] || fail "the film has too few images"
echo "ok: batch run of Übung.par in Schülerin: log byte for byte, plot and film the same pictures"

# Windows' own way of naming folders: ".\x.par" is the current folder's file, not the one beside
# Io.exe, and a drive's full path is taken as it stands.
sed 's/^1000 /500 /' "$dir/beispiel.par" >"$umlaut/windows/beispiel.par"
(cd "$umlaut/windows" && wine "$exe" --batch --days 30 --size 400x300 '.\beispiel.par' >here.txt 2>"$work/here.err") ||
  fail "the run of .\\beispiel.par failed: $(cat "$work/here.err")"
grep -q '(eingestellt: c/500.00)' "$umlaut/windows/here.txt" ||
  fail ".\\beispiel.par did not read the current folder's file: $(cat "$umlaut/windows/here.txt")"
full=$(winepath -w "$umlaut/windows/beispiel.par" 2>/dev/null)
[[ $full == ?:\\* ]] || fail "winepath gives no drive path: $full"
(cd "$work" && wine "$exe" --batch --days 30 --size 400x300 "$full" >"$work/full.txt" 2>"$work/full.err") ||
  fail "the run of $full failed: $(cat "$work/full.err")"
grep -q '(eingestellt: c/500.00)' "$work/full.txt" || fail "$full was not read: $(cat "$work/full.txt")"
echo "ok: .\\beispiel.par and $full name the file they say"

# 3. The window under Wine, steered by real keys, on a Wine desktop of the screen's size: there
# Wine gives the keyboard to the active window as Windows does (without a window manager it
# leaves X's focus on the main window when the dialog comes back for the next question).
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1 ||
  fail "cannot set up the Wine desktop"
wineserver -w
desktop() { window_named 'Default - Wine desktop'; }
start_window_run() {
  (cd "$umlaut/windows" && exec wine "$exe" "$@") >"$work/io.log" 2>&1 &
  io_pid=$!
  wait_for 600 desktop || fail "no Wine desktop"
  desk=$(desktop) || fail "the Wine desktop went away"
  xdotool windowfocus --sync "$desk" 2>/dev/null || xdotool windowfocus "$desk"
}
# More than black: the dialog on the cleared window, or a run.
not_black() { [ "$(convert -size 1280x1024 -depth 8 "rgb:$1" -format %k info:)" -gt 1 ]; }
question_shown() { wait_steady "$desk" 20 && not_black "$work/steady.rgb"; }
run_shown() { shot "$desk" "$work/now.rgb" && not_black "$work/now.rgb"; }
changed_from() { shot "$desk" "$work/now.rgb" && ! cmp -s "$1" "$work/now.rgb"; }
# Types the answer to the question on display over the offered one, then Return.
answer() {
  wait_for 100 question_shown || fail "no question on the Wine desktop for the answer $1"
  cp "$work/steady.rgb" "$work/asked.rgb"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$1"
  wait_for 100 changed_from "$work/asked.rgb" || fail "the typed answer $1 does not show"
  wait_steady "$desk" 100 || fail "the dialog does not stand still after typing $1"
  cp "$work/steady.rgb" "$work/answered.rgb"
  xdotool key Return
  wait_for 100 changed_from "$work/answered.rgb" || fail "the dialog stays on its question after $1"
}
# The Linux program's picture after every step of a run with the answers typed below (a run
# asked in the dialog takes ten steps a day), as its batch run films them.
printf '%s\n' "Die Antworten des Dialogs" "" "1000" "n" "j" "j" "j" "10" >"$umlaut/linux/fragen.par"
(cd "$umlaut/linux" && "$io" --batch --days 100 --size 1280x1024 --record steps.gif fragen.par >/dev/null 2>&1) ||
  fail "the Linux batch run of the dialog's answers failed"
# Sets $step to the step of the Linux film whose picture snapshot $1 from Wine is.
snapshot_step() {
  step=$("$work/gif_frames" --find "$umlaut/windows/$1" "$umlaut/linux/steps.gif") ||
    fail "$1 from Wine does not decode"
  [ -n "$step" ] || fail "$1 from Wine is none of the Linux program's pictures of its first 1000 steps"
  [ "$(wc -l <<<"$step")" = 1 ] || fail "$1 equals more than one step's picture: $step"
}

start_window_run
answer 1000
import -window root "$out/wine_dialog.png" 2>/dev/null
answer n
answer n
echo "ok: the dialog under Wine takes its three answers as typed keys"
# The run goes: single steps hold it; then each key is a step, s saving the picture before it.
xdotool key e
wait_steady "$desk" 300 || fail "the picture does not stand still after e"
import -window root "$out/wine_window.png" 2>/dev/null
rm -f "$umlaut/windows"/Io*.gif
xdotool key s space space s
wait_for 300 test -s "$umlaut/windows/Io02.gif" || fail "s, Space, Space, s did not write Io01.gif and Io02.gif"
snapshot_step Io01.gif
first=$step
snapshot_step Io02.gif
[ "$step" = $((first + 3)) ] ||
  fail "Io02.gif shows step $step of the Linux film, not $((first + 3)) (Io01.gif: $first)"
echo "ok: the snapshots under Wine are the Linux program's pictures of steps $first and $step"

# Ctrl+C in the window and the window's close (Alt+F4) end it in the orderly way, status 0.
xdotool key ctrl+c
expect_orderly_end "Ctrl+C under Wine" 300
wineserver -w
start_window_run Übung.par
wait_for 300 run_shown || fail "no run of Übung.par on the Wine desktop"
xdotool key alt+F4
expect_orderly_end "closing the window under Wine (Alt+F4)" 300
wineserver -k

# 4. The installer: silent install, the installed program runs, silent uninstall removes it.
programs=$WINEPREFIX/drive_c/Program\ Files/Io
wine "$setup" /S || fail "the silent install failed"
wineserver -w
[ -f "$programs/Io.exe" ] && [ -f "$programs/LiberationMono-Regular.ttf" ] && [ -f "$programs/beispiel.par" ] ||
  fail "the installer did not put Io.exe and its files in Program Files"
link=$(find "$WINEPREFIX/drive_c/ProgramData" -name 'Io.lnk' | head -1)
[ -n "$link" ] || fail "no start-menu entry"
wine "$programs/Io.exe" --version >"$work/installed.out" 2>&1 || fail "the installed Io.exe does not run"
mkdir -p "$work/installed"
(cd "$work/installed" && wine "$programs/Io.exe" --batch --days 30 --size 400x300 beispiel.par >result.txt 2>/dev/null) ||
  fail "the installed Io.exe does not find its sample file"
cmp -s "$umlaut/linux/result.txt" <(tr -d '\r' <"$work/installed/result.txt") ||
  fail "the installed Io.exe computes another result"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Io' >/dev/null 2>&1 ||
  fail "no entry in the list of installed programs"
echo "ok: installed silently, with a start-menu entry; the installed program runs"
wine "$programs/Uninstall.exe" /S || fail "the silent uninstall failed"
wineserver -w
[ -e "$programs" ] && fail "the uninstaller left $(ls "$programs")"
[ -e "$link" ] && fail "the uninstaller left the start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Io' >/dev/null 2>&1 &&
  fail "the uninstaller left the entry in the list of installed programs"
echo "ok: the silent uninstall removes the program, its folder and its entries"

echo "PASS"
