#!/usr/bin/env bash
# Sets up what is missing, builds the tools (Release) and runs them on the
# bundled sample sprite. Results land in build/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target maskforge edgefill

mkdir -p build/sample
build/release/maskforge/maskforge examples/sprite.png build/sample/sprite-mask.png 0.5 4
build/release/maskforge/maskforge examples/sprite.png build/sample/sprite-mask.qoi 1
cp examples/sprite.png build/sample/sprite-filled.png
build/release/edgefill/edgefill build/sample/sprite-filled.png
echo "Outputs are in build/sample/"
