#!/bin/sh
# The Windows build of the C library under Wine: the README's C example,
# built with MinGW-w64 against the DLL's import library and against the
# static library, writes the bytes this build's tools write; and the thread
# test (threads_test.cpp) passes on the DLL, its saves at once included.
#   windows_library.sh WINDOWS_BUILD_DIR SOURCE_DIR MASKFORGE EDGEFILL
# Skips (77) without that build, Wine or the cross compiler.
set -u
tree=$(cd "$1" 2>/dev/null && pwd) || tree=$1
source=$2
maskforge=$3
edgefill=$4
here=$(cd "$(dirname "$0")" && pwd)
runner=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null)
compiler=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc)
cxx_compiler=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
if [ ! -f "$tree/capi/libmaskforge_tools.dll" ] || [ -z "$runner" ] || [ -z "$compiler" ] || [ -z "$cxx_compiler" ]; then
  echo "SKIPPED: needs the windows build in $tree, Wine and MinGW-w64 (scripts/setup.sh, scripts/test.sh)"
  exit 77
fi
. "$here/../cross/wine_env.sh"
start_wine "$tree" "$runner" "$tree/maskforge/maskforge.exe"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$source/examples/library/bleed_and_mask.c
"$compiler" -std=c99 -O2 -I"$source/include" -o "$work/shared.exe" "$example" "$tree/capi/libmaskforge_tools.dll.a" || exit 1
cp "$tree/capi/libmaskforge_tools.dll" "$work/"
"$compiler" -std=c99 -O2 -DMFT_STATIC -I"$source/include" -o "$work/static.exe" "$example" \
  "$tree/capi/libmaskforge_tools.a" -static -lstdc++ -lssp -lshell32 || exit 1

cp "$source/examples/sprite.png" "$work/sprite.png"
cp "$work/sprite.png" "$work/filled.png"
"$edgefill" --fast "$work/filled.png" >/dev/null
"$maskforge" "$work/sprite.png" "$work/mask.qoi" 0.5 2 >/dev/null
status=0
for program in shared static; do
  rm -f "$work/out.png" "$work/out.qoi"
  if ! (cd "$work" && "$runner" "$program.exe" sprite.png out.png out.qoi >"$program.out" 2>&1); then
    echo "$program.exe failed: $(cat "$work/$program.out")"; status=1; continue
  fi
  cmp -s "$work/out.png" "$work/filled.png" || { echo "$program.exe: the filled PNG differs from edgefill's"; status=1; }
  cmp -s "$work/out.qoi" "$work/mask.qoi" || { echo "$program.exe: the mask differs from maskforge's"; status=1; }
done

# Its C++ runtime and std::thread's POSIX threads linked in: no DLL but the library's to find.
"$cxx_compiler" -std=c++17 -O2 -I"$source/include" -o "$work/threads.exe" "$here/threads_test.cpp" \
  "$tree/capi/libmaskforge_tools.dll.a" -static || exit 1
mkdir "$work/threads"
if ! (cd "$work" && "$runner" threads.exe threads >threads.out 2>&1); then
  echo "threads.exe failed: $(cat "$work/threads.out")"; status=1
fi
exit $status
