#!/bin/sh
# Builds the Windows zip from the windows preset's build tree and checks it:
# one folder with the two programs, the C library (DLL, import and static
# libraries, header), the licence, the notices and the README, and programs
# and DLL that need no DLL but Windows' own (the DLL exporting only mft_ names). Skips (77) without that build.
set -u
build=$1
cpack=$2
version=$3

if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -f "$build/maskforge/maskforge.exe" ]; then
  echo "SKIPPED: no windows build in $build (cmake --preset windows && cmake --build --preset windows)"
  exit 77
fi
objdump=$(command -v x86_64-w64-mingw32-objdump) || { echo "SKIPPED: no x86_64-w64-mingw32-objdump"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  echo "cpack failed:"; cat "$work/cpack.log"; exit 1
fi
name="maskforge-tools-$version-windows-x86_64"
zip="$work/out/$name.zip"
if [ ! -f "$zip" ]; then
  echo "expected $zip, found:"; ls -l "$work/out"; exit 1
fi

status=0
files=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip")
expected=$(printf '%s\n' LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt edgefill.exe include/maskforge_tools.h \
  lib/libmaskforge_tools.a lib/libmaskforge_tools.dll.a libmaskforge_tools.dll maskforge.exe | sed "s|^|$name/|")
if [ "$files" != "$expected" ]; then
  echo "zip holds:"; echo "$files"; echo "expected:"; echo "$expected"; status=1
fi

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
for tool in maskforge edgefill; do
  # Windows' own libraries only: the C++, threads and stack-check run-times are inside.
  dlls=$("$objdump" -p "$work/unpacked/$name/$tool.exe" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
  if [ "$dlls" != "ADVAPI32.dll KERNEL32.dll SHELL32.dll msvcrt.dll " ]; then
    echo "$tool.exe needs: $dlls"; status=1
  fi
  if "$objdump" -h "$work/unpacked/$name/$tool.exe" | grep -q '\.debug_'; then
    echo "$tool.exe is not stripped"; status=1
  fi
done
# The C library's DLL: Windows' own libraries only, and only the mft_ names exported.
dll="$work/unpacked/$name/libmaskforge_tools.dll"
dlls=$("$objdump" -p "$dll" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
[ "$dlls" = "ADVAPI32.dll KERNEL32.dll SHELL32.dll msvcrt.dll " ] || { echo "libmaskforge_tools.dll needs: $dlls"; status=1; }
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^[[:space:]]*\[ *[0-9]+\]/ { print $NF }')
[ -n "$exports" ] && ! echo "$exports" | grep -qv '^mft_' || { echo "libmaskforge_tools.dll exports: $exports"; status=1; }
"$objdump" -h "$dll" | grep -q '\.debug_' && { echo "libmaskforge_tools.dll is not stripped"; status=1; }
source=$(dirname "$0")/../..
if ! cmp -s "$work/unpacked/$name/LICENSE.txt" "$source/LICENSE"; then
  echo "LICENSE.txt is not the licence"; status=1
fi
# Every notice of the other builds, and the MinGW-w64 run-time's.
if ! cat "$source/THIRD-PARTY-NOTICES" "$source/packaging/windows/mingw-w64-notices.txt" |
     cmp -s - "$work/unpacked/$name/THIRD-PARTY-NOTICES.txt"; then
  echo "THIRD-PARTY-NOTICES.txt lacks notices"; status=1
fi
exit $status
