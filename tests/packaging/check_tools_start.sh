#!/bin/sh
# Sourced by the install and package checks. check_tools_start BINDIR runs both
# programs from BINDIR without arguments: each must print exactly its usage
# text and exit with status 2, which shows it loads and starts.
check_tools_start() {
  bindir=$1
  failed=0
  out=$("$bindir/maskforge" 2>&1); rc=$?
  expected='Usage: ./maskforge input.png output.png [scale=0.5] [radius=0] [sigma=radius]'
  if [ "$rc" -ne 2 ] || [ "$out" != "$expected" ]; then
    echo "maskforge from $bindir: status $rc, output:"; echo "$out"; failed=1
  fi
  out=$("$bindir/edgefill" 2>&1); rc=$?
  expected='Usage: ./edgefill [--fast] file1.png [fileX.png ...]
Warning: Modifies files in place!'
  if [ "$rc" -ne 2 ] || [ "$out" != "$expected" ]; then
    echo "edgefill from $bindir: status $rc, output:"; echo "$out"; failed=1
  fi
  return $failed
}

# Prints the files (not directories) under ROOT, relative to it, sorted.
list_files() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}
