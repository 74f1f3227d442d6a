#!/usr/bin/env bash
# Builds the Debian package and checks it as a user and Debian's tools would see it: its files
# and fields, lintian, the desktop entry, the AppStream file, the man page, and the installed
# program run from a scratch root without a display.
set -uo pipefail
# The German texts below, whatever the machine's language; the English ones set their own.
export LANGUAGE=de
root=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
pass() { echo "ok      $1"; }
fail() { echo "FAILED  $1"; failed=1; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

deb=$("$root/scripts/package" | tail -n 1) || { echo "FAILED  scripts/package"; exit 1; }
[ -f "$deb" ] || { echo "FAILED  no package at '$deb'"; exit 1; }
echo "package $deb ($(stat -c %s "$deb") bytes)"

version=$(sed -n 's/^project(Io VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "FAILED  no project(Io VERSION …) in CMakeLists.txt"; exit 1; }
id=de.lichtlaufzeit.io

# ---- Files and their modes ----
listing=$(dpkg-deb -c "$deb")
has() { grep -qE "^$1 root/root +[0-9]+ [0-9-]+ [0-9:]+ \./usr/$2\$" <<<"$listing"; }
for f in \
  "-rwxr-xr-x bin/Io" \
  "-rw-r--r-- share/io/beispiel.par" \
  "-rw-r--r-- share/io/himmel.par" \
  "-rw-r--r-- share/io/roemer.par" \
  "-rw-r--r-- share/io/unterricht.par" \
  "-rw-r--r-- share/io/Io.inf" \
  "-rw-r--r-- share/io/Io.en.inf" \
  "-rw-r--r-- share/applications/$id.desktop" \
  "-rw-r--r-- share/metainfo/$id.metainfo.xml" \
  "-rw-r--r-- share/icons/hicolor/scalable/apps/$id.svg" \
  "-rw-r--r-- share/icons/hicolor/48x48/apps/$id.png" \
  "-rw-r--r-- share/icons/hicolor/256x256/apps/$id.png" \
  "-rw-r--r-- share/man/man1/Io.1.gz" \
  "-rw-r--r-- share/man/de/man1/Io.1.gz" \
  "-rw-r--r-- share/doc/io/copyright" \
  "-rw-r--r-- share/doc/io/changelog.Debian.gz"; do
  check "file ${f#* } (${f%% *} root/root)" has "${f%% *}" "${f#* }"
done
check "every entry is root/root, directories 755, nothing group/world-writable" \
  bash -c '! grep -vE "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root " <<<"$1"' _ "$listing"

# ---- Control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is io" test "$(field Package)" = io
check "Version is $version-1" test "$(field Version)" = "$version-1"
depends=$(field Depends)
check "Depends names libsdl2 ($depends)" grep -qE '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends"
check "Depends names fonts-liberation2" grep -qE '(^|, )fonts-liberation2(,|$)' <<<"$depends"
check "Depends names libfreetype6 and libfontconfig1" \
  bash -c 'grep -q "libfreetype6" <<<"$1" && grep -q "libfontconfig1" <<<"$1"' _ "$depends"
check "Maintainer has a mail address" grep -qE '<[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)"
check "Description has a synopsis and a long text" \
  test "$(field Description | wc -l)" -ge 3

# ---- Debian's checks ----
lint=$(lintian --fail-on none "$deb" 2>&1 | grep -v 'running with root privileges')
if grep -qE '^[EW]: ' <<<"$lint"; then fail "lintian: no errors or warnings"; echo "$lint"; else pass "lintian: no errors or warnings"; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
share="$scratch/root/usr/share"

for gz in "$share/man/man1/Io.1.gz" "$share/man/de/man1/Io.1.gz" "$share/doc/io/changelog.Debian.gz"; do
  check "${gz#"$scratch/root"} is gzipped without a time stamp" \
    test "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' ')" = 00000000
done

out=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1); rc=$?
if [ $rc -eq 0 ] && ! grep -q 'error:' <<<"$out"; then pass "desktop-file-validate"; else fail "desktop-file-validate"; echo "$out"; fi
desktop="$share/applications/$id.desktop"
check "desktop entry: Exec=Io, Icon=$id, Terminal=false, German name" \
  bash -c 'grep -qx "Exec=Io" "$1" && grep -qx "Icon=$2" "$1" && grep -qx "Terminal=false" "$1" \
           && grep -q "^Name\[de\]=" "$1" && grep -q "^Comment\[de\]=" "$1" \
           && grep -qx "Categories=Education;Science;Astronomy;" "$1"' _ "$desktop" "$id"

out=$(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" 2>&1); rc=$?
if [ $rc -eq 0 ]; then pass "appstreamcli validate"; else fail "appstreamcli validate"; echo "$out"; fi
check "AppStream file: project_license MIT" grep -q "<project_license>MIT</project_license>" "$share/metainfo/$id.metainfo.xml"
copyright="$share/doc/io/copyright"
check "copyright: Files: * under Expat (MIT), the Liberation fonts' notice and OFL 1.1 text" \
  bash -c 'grep -Pzq "Files: \\*\nCopyright: [^\n]+\nLicense: Expat\n" "$1" && grep -qx "License: Expat" "$1" \
           && grep -qx "License: OFL-1.1" "$1" && grep -qF "Copyright (c) 2012 Red Hat, Inc. with Reserved Font Name Liberation." "$1" \
           && grep -qF "SIL OPEN FONT LICENSE Version 1.1" "$1" && ! grep -q "no-licence" "$1"' _ "$copyright"
check "AppStream file has a release $version" \
  grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml"

for size in 48 256; do
  check "icon ${size}x${size} is a ${size}x${size} PNG" \
    test "$(identify -format '%m %wx%h' "$share/icons/hicolor/${size}x${size}/apps/$id.png")" = "PNG ${size}x${size}"
done

# ---- The man pages: render without complaints and cover options, keys and statuses ----
# German in de/man1, English in man1, as Debian lays out translated pages.
for man in "$share/man/man1/Io.1.gz" "$share/man/de/man1/Io.1.gz"; do
  man_err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
  check "man page ${man#"$share/"} renders without warnings" test -z "$man_err"
  [ -z "$man_err" ] || echo "$man_err"
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$share/man/man1/Io.1.gz" 2>/dev/null)
for want in "-- ends the options" --help --version --batch "--days N" "--size WxH" "--log FILE.csv" \
            "--plot FILE.gif" "--record FILE.gif" "--lang LANGUAGE" "EXIT STATUS" "PARAMETER FILE" \
            "Io: Parameter file not found:" "/usr/share/io/" "Io01.gif" "LANGUAGE, LC_ALL, LC_MESSAGES, LANG"; do
  check "English man page mentions '$want'" grep -qF -- "$want" <<<"$page"
done
for key in e p s m a Esc Ctrl+C; do
  check "English man page lists the key '$key'" grep -qE "^ {7}$(sed 's/[+]/\\+/g' <<<"$key")( |$)" <<<"$page"
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$share/man/de/man1/Io.1.gz" 2>/dev/null)
for want in "-- beendet" --help --version --batch "--days N" "--size BxH" "--log DATEI.csv" \
            "--plot DATEI.gif" "--record DATEI.gif" "--sky DATUM" "--scale N" "EXIT-STATUS" "PARAMETERDATEI" \
            "Io: Parameterdatei nicht gefunden:" "/usr/share/io/" "Io01.gif"; do
  check "man page mentions '$want'" grep -qF -- "$want" <<<"$page"
done
for key in e p s m a Esc Strg+C; do
  check "man page lists the key '$key'" grep -qE "^ {7}$(sed 's/[+]/\\+/g' <<<"$key")( |$)" <<<"$page"
done

# ---- The installed program, without a display, from a folder that has nothing of it ----
io="$scratch/root/usr/bin/Io"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --version 2>&1); rc=$?
check "Io --version prints 'Io $version' with status 0 (got $rc: $out)" test "$rc:$out" = "0:Io $version"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --help 2>&1); rc=$?
check "Io --help: status 0, names --batch" bash -c '[ "$1" = 0 ] && grep -q -- "--batch" <<<"$2"' _ "$rc" "$out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --batch --days 1 beispiel.par 2>&1); rc=$?
check "Io --batch --days 1 beispiel.par finds the installed sample file (status $rc)" test "$rc" = 0
[ "$rc" = 0 ] || echo "$out"
for par in himmel.par roemer.par; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --batch --days 1 --sky 1676-08-23T12:00 "$par" 2>&1); rc=$?
  check "Io --batch --sky … $par finds the installed file (status $rc)" test "$rc" = 0
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --batch --days 1 fehlt.par 2>&1); rc=$?
check "a parameter file found nowhere: status 2 and the 'nicht gefunden' line" \
  bash -c '[ "$1" = 2 ] && grep -qF "Io: Parameterdatei nicht gefunden: fehlt.par" <<<"$2"' _ "$rc" "$out"

# In English: the help, the text under the questions beside the German one, the batch result.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE LANG=en_US.UTF-8 "$io" --help 2>&1); rc=$?
check "LANG=en_US.UTF-8 Io --help is English" \
  bash -c '[ "$1" = 0 ] && grep -q "^Usage: Io \[OPTIONS\] \[PARAMETER_FILE\]$" <<<"$2"' _ "$rc" "$out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$io" --lang en --batch --days 1 beispiel.par 2>/dev/null); rc=$?
check "Io --lang en --batch: status 0 and the English result ($out)" \
  bash -c '[ "$1" = 0 ] && grep -qx "No measurement: fewer than 3 eclipses seen" <<<"$2"' _ "$rc" "$out"
check "Io.en.inf is English" grep -q "Keys during a run:" "$share/io/Io.en.inf"

[ $failed -eq 0 ] && echo "package test passed" || echo "package test FAILED"
exit $failed
