#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite: in Release,
# then under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

echo "== Release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== Sanitizer build and tests (ASan + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== Fuzz smoke runs"
scripts/fuzz.sh 5
