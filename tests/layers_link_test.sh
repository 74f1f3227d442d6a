#!/usr/bin/env bash
# Fails when an executable is linked with SDL2, X11, FreeType or fontconfig, or loads one of
# them, naming what it found. Arguments: the executable and its link command (CMake's link.txt).
set -euo pipefail
exe=$1 link=$2
platform='SDL2|X11|freetype|fontconfig'
[ -s "$link" ] || { echo "no link command at $link" >&2; exit 1; }
# The link command must be the one of this executable.
grep -q -- "-o $(basename "$exe")\b" "$link" || { echo "$link does not make $exe" >&2; exit 1; }
found=$(grep -Eo -- "(-l|lib)($platform)[^ ]*" "$link" || true)
libs=$(ldd "$exe")
grep -q 'libc\.so' <<<"$libs" || { echo "ldd shows no libc for $exe" >&2; exit 1; }
found+=$(grep -Ei "lib($platform)" <<<"$libs" || true)
if [ -n "$found" ]; then
  echo "$(basename "$exe") is linked with platform libraries:" >&2
  echo "$found" >&2
  exit 1
fi
echo "$(basename "$exe"): no platform library"
