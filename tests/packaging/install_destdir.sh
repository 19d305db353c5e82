#!/bin/sh
# `cmake --install` with a prefix and DESTDIR puts exactly the two programs and
# their gzipped manual pages under DESTDIR/PREFIX, and the programs start there.
set -u
build=$1
cmake=$2
here=$(dirname "$0")
. "$here/check_tools_start.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/imagetools-test

if ! DESTDIR="$work/stage" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "cmake --install failed:"; cat "$work/install.log"; exit 1
fi

expected="opt/imagetools-test/bin/edgefill
opt/imagetools-test/bin/maskforge
opt/imagetools-test/share/man/man1/edgefill.1.gz
opt/imagetools-test/share/man/man1/maskforge.1.gz"
actual=$(list_files "$work/stage")
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from what is expected"
  echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
  exit 1
fi

status=0
check_tools_start "$work/stage$prefix/bin" || status=1
for page in maskforge edgefill; do
  if ! gzip -dc "$work/stage$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH $(echo $page | tr a-z A-Z) 1 "; then
    echo "$page.1.gz is not the $page manual page"; status=1
  fi
done
exit $status
