#!/usr/bin/env bash
# Measures how much edgefill grows PNG files, on copies (the originals are
# never touched), and how much an optimiser that keeps every pixel (optipng,
# when installed) wins back afterwards:
#   scripts/file-growth.sh EDGEFILL FILE_OR_FOLDER...
# Only PNGs with transparency are counted (an alpha channel or a tRNS chunk),
# the sprites edgefill is for.
set -euo pipefail
edgefill=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

i=0
while IFS= read -r -d '' file; do
  # Colour type (byte 25) 4 or 6 has alpha; any other type needs a tRNS chunk.
  type=$(od -An -tu1 -j25 -N1 "$file" | tr -d ' ')
  if [ "$type" != 4 ] && [ "$type" != 6 ] && ! grep -q tRNS "$file"; then continue; fi
  i=$((i + 1))
  cp "$file" "$work/$i.png"
done < <(find "$@" -type f -name '*.png' -print0 | LC_ALL=C sort -z)
[ "$i" -gt 0 ] || { echo "no PNG with transparency found"; exit 1; }

mkdir "$work/filled" "$work/original"
mv "$work"/*.png "$work/filled/"
cp "$work"/filled/*.png "$work/original/"
total() { find "$work/$1" -name '*.png' -printf '%s\n' | awk '{ s += $1 } END { print s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
before=$(total original)
"$edgefill" "$work"/filled/*.png | grep -v ' OK$' || true
after=$(total filled)
echo "files: $i"
echo "bytes before: $before"
echo "bytes after edgefill: $after (x$(ratio "$after" "$before"))"
# The originals' own compression plays no part once both sides are optimised.
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o2 "$work"/original/*.png "$work"/filled/*.png
  echo "bytes of the originals after optipng -o2: $(total original)"
  echo "bytes after edgefill and optipng -o2: $(total filled) (x$(ratio "$(total filled)" "$before") of the originals," \
       "x$(ratio "$(total filled)" "$(total original)") of the optimised originals)"
fi
