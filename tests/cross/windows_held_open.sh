#!/bin/sh
# A file another Windows program holds open, under Wine: edgefill, and
# maskforge writing over it, leave it byte for byte as it was, with no new
# file of any name beside it, and say why.
#   windows_held_open.sh TOOL_DIR   (the windows preset's build tree)
# Skips (77) without that build, Wine or the cross compiler.
set -u
tools=$(cd "$1" 2>/dev/null && pwd) || tools=$1
here=$(cd "$(dirname "$0")" && pwd)
edgefill=$tools/edgefill/edgefill.exe
maskforge=$tools/maskforge/maskforge.exe
runner=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null)
compiler=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc)
if [ ! -x "$edgefill" ] || [ ! -x "$maskforge" ] || [ -z "$runner" ] || [ -z "$compiler" ]; then
  echo "SKIPPED: needs the windows build in $tools, Wine and MinGW-w64 (scripts/setup.sh, scripts/test.sh)"
  exit 77
fi
. "$here/wine_env.sh"
start_wine "$tools" "$runner" "$edgefill"

work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work" "$work.before" "$work.after"' EXIT
"$compiler" -municode -static -O2 -o "$work/hold_open.exe" "$here/hold_open.c" || exit 1
cp "$here/../../examples/sprite.png" "$work/original.png"
mask_expected="Processing original.png (96x96)... saving held.png (128x128)... Failed to write!"

status=0
# How the file is shared decides where the run stops: not shared, it cannot
# even be read; shared for reading, or reading and writing but not deletion,
# it cannot be replaced.
for case in "none:File not processed: held.png" \
            "read:Processing held.png ... saving ... Failed to write!" \
            "readwrite:Processing held.png ... saving ... Failed to write!"; do
  share=${case%%:*}
  expected=${case#*:}
  cp "$work/original.png" "$work/held.png"
  mkfifo "$work/input"
  (cd "$work" && "$runner" hold_open.exe held.png "$share" <"$work/input" >"$work/held.out" 2>/dev/null) &
  holder=$!
  exec 3>"$work/input"
  for _ in $(seq 100); do grep -q held "$work/held.out" 2>/dev/null && break; sleep 0.1; done
  # Every name, not only the save's own: a system call may leave one of its own.
  (cd "$work" && ls -A) >"$work.before"
  out=$(cd "$work" && "$runner" "$edgefill" held.png)
  # maskforge writing its mask over the held file can never replace it either.
  mask=$(cd "$work" && "$runner" "$maskforge" original.png held.png 1)
  (cd "$work" && ls -A) >"$work.after"
  exec 3>&-
  wait $holder
  rm -f "$work/input"
  [ "$out" = "$expected" ] || { echo "$share: printed '$out', expected '$expected'"; status=1; }
  [ "$mask" = "$mask_expected" ] || { echo "$share: maskforge printed '$mask', expected '$mask_expected'"; status=1; }
  cmp -s "$work/held.png" "$work/original.png" || { echo "$share: the held file changed"; status=1; }
  left=$(comm -13 "$work.before" "$work.after")
  [ -z "$left" ] || { echo "$share: left behind: $left"; status=1; }
done
exit $status
