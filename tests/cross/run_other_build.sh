#!/bin/sh
# Runs tests of this build's CLI test program against another build of the
# tools, through the program that runs that build:
#   run_other_build.sh windows|arm64 CLI_TESTS TOOL_DIR GTEST_FILTER
# TOOL_DIR is that build's tree (build/windows or build/arm64: the `windows`
# and `arm64` presets). Skips (77) when the build or its runner is missing.
set -u
kind=$1
tests=$2
tools=$(cd "$3" 2>/dev/null && pwd) || tools=$3
filter=$4

case $kind in
windows)
  maskforge=$tools/maskforge/maskforge.exe
  edgefill=$tools/edgefill/edgefill.exe
  runner=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null)
  package=wine64 ;;
arm64)
  maskforge=$tools/maskforge/maskforge
  edgefill=$tools/edgefill/edgefill
  runner=$(command -v qemu-aarch64)
  package=qemu-user ;;
*)
  echo "unknown build: $kind"; exit 2 ;;
esac

if [ ! -x "$maskforge" ] || [ ! -x "$edgefill" ]; then
  echo "SKIPPED: no $kind build in $tools (cmake --preset $kind && cmake --build --preset $kind; scripts/test.sh does)"
  exit 77
fi
if [ -z "$runner" ]; then
  echo "SKIPPED: nothing runs the $kind build (Debian package $package; scripts/setup.sh installs it)"
  exit 77
fi

if [ "$kind" = windows ]; then
  . "$(dirname "$0")/wine_env.sh"
  start_wine "$tools" "$runner" "$maskforge"
  export IMAGETOOLS_TEST_WRAPPER="$runner"
else
  export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu IMAGETOOLS_TEST_WRAPPER="$runner"
fi
export IMAGETOOLS_TEST_MASKFORGE="$maskforge" IMAGETOOLS_TEST_EDGEFILL="$edgefill"
exec "$tests" --gtest_filter="$filter"
