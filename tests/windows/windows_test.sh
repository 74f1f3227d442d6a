#!/usr/bin/env bash
# Io for Windows as a Windows user runs it, under Wine in a private Xvfb, against the Linux
# build: the texts and exit statuses of the command line, a batch run (log, plot, film) with
# file and folder names with umlauts, the dialog answered by typed keys, and the installer.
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

# 3. The window under Wine, steered by real keys. The dialog: its first question answered
# by typed keys. (Wine without a window manager keeps the keyboard with the main window when
# the dialog comes back for the next question, so the questions after it are not typed here.)
(cd "$umlaut" && exec wine "$exe") >"$work/io.log" 2>&1 &
io_pid=$!
wait_for 600 window_named Eingabe || fail "no dialog under Wine"
dialog=$(window_named Eingabe) || fail "the dialog went away"
xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
wait_steady "$dialog" 300 || fail "the dialog does not stand still"
cp "$work/steady.rgb" "$work/asked.rgb"
import -window root "$out/wine_dialog.png" 2>/dev/null
# The offered answer selected and deleted: the typed one shows.
xdotool key ctrl+a BackSpace
xdotool type --delay 50 1000
typed() { shot "$dialog" "$work/typed.rgb" && ! cmp -s "$work/asked.rgb" "$work/typed.rgb"; }
wait_for 100 typed || fail "the typed answer does not show in the dialog"
wait_steady "$dialog" 100 || fail "the dialog does not stand still after typing"
cp "$work/steady.rgb" "$work/answered.rgb"
xdotool key Return
moved_on() {
  [ "$(window_named Eingabe)" != "$dialog" ] ||
    ! shot "$dialog" "$work/now.rgb" || ! cmp -s "$work/answered.rgb" "$work/now.rgb"
}
wait_for 100 moved_on || fail "the dialog stays on its first question after Return"
echo "ok: the dialog under Wine takes a typed answer and moves on to the next question"
stop "$io_pid"
io_pid=""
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
