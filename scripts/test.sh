#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite: in Release
# (with the Windows build under Wine and the ARM64 build under qemu-user
# compared with it), then under AddressSanitizer and UndefinedBehaviorSanitizer,
# the C interface's thread test under ThreadSanitizer, then a short run of every fuzz target over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows tests start Wine's server for the prefix in the windows build
# tree, and the services it starts keep it running long after the last test:
# end it when the run ends, however it ends (Wine's servers for other
# prefixes are left alone).
end_wine() {
  local prefix="$PWD/build/windows/wine-prefix" runner server
  [ -d "$prefix" ] || return 0
  runner=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null) || return 0
  server=$(dirname "$runner")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver) || return 0
  WINEPREFIX="$prefix" "$server" -k >/dev/null 2>&1 || true
}
trap end_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

scripts/setup.sh
jobs="$(nproc)"

echo "== Windows and ARM64 cross builds, and the Windows zip"
for preset in windows arm64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
cpack --preset windows >/dev/null

echo "== Release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== Sanitizer build and tests (ASan + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== ThreadSanitizer: the C interface on many threads at once (the library and that test only)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan

echo "== Fuzz smoke runs"
scripts/fuzz.sh 5
