#!/usr/bin/env bash
# Runs one of the README's "Use in a pipeline" recipes, exactly as the README
# shows it, on a folder of generated sprites, and checks what it did.
#   run_recipe.sh folder|make|failures|parallel README TOOL_DIRS
# TOOL_DIRS (colon-separated) goes in front of PATH, as an installed package's
# /usr/bin would be.
set -uo pipefail
recipe=$1
readme=$(realpath "$2")
export PATH="$3:$PATH"
here=$(cd "$(dirname "$0")" && pwd)
sprites() { python3 "$here/sprites.py" "$@"; }

command -v python3 >/dev/null || { echo "SKIPPED: python3 is needed to make the sprites"; exit 77; }

# The fenced block that follows "<!-- recipe: NAME -->" in the README.
block() {
  awk -v tag="<!-- recipe: $1 -->" '
    $0 == tag { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() {  # expect_status WHAT EXPECTED ACTUAL LOG
  [ "$2" = "$3" ] || { fail "$1: status $3, expected $2"; sed 's/^/  | /' "$4" | tail -n 20; }
}

# Size, mtime and checksum of every file under the given paths, so that
# "untouched" means byte for byte and not rewritten.
snapshot() {
  find "$@" -type f -printf '%p %s %T@\n' | LC_ALL=C sort
  find "$@" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

case $recipe in
folder)
  command=$(block folder)
  [ -n "$command" ] || { echo "README has no folder recipe"; exit 1; }
  sprites make sprites 300
  # Things the recipe must leave alone: other names in the folder, a
  # directory that looks like a PNG, and PNGs outside the folder.
  echo "credits" > sprites/notes.txt
  cp sprites/sprite0001.png sprites/logo.PNG
  cp sprites/sprite0002.png sprites/sprite0002.png.bak
  mkdir sprites/folder.png
  mkdir outside && cp sprites/sprite0004.png outside/hero.png
  cp -a sprites before
  untouched=$(snapshot before outside sprites/notes.txt sprites/logo.PNG sprites/sprite0002.png.bak)
  names=$(find . | LC_ALL=C sort)

  log=recipe.log
  bash -c "$command" > "$log" 2>&1; status=$?
  expect_status "folder recipe" 0 "$status" "$log"
  # Parallel processes interleave their pieces, so count rather than match lines.
  [ "$(grep -o 'Processing ' "$log" | wc -l)" -eq 300 ] || fail "expected 300 files processed: $(grep -o 'Processing ' "$log" | wc -l)"
  [ "$(grep -o 'OK' "$log" | wc -l)" -eq 300 ] || fail "expected 300 OK: $(grep -o 'OK' "$log" | wc -l)"
  grep -E 'not processed|Failed to write!' "$log" && fail "a file failed"
  sprites filled before sprites || fail "not every sprite was filled in place"
  [ "$(snapshot before outside sprites/notes.txt sprites/logo.PNG sprites/sprite0002.png.bak)" = "$untouched" ] ||
    fail "files other than the folder's PNGs changed"
  [ "$(find . ! -name recipe.log | LC_ALL=C sort)" = "$names" ] || fail "files appeared or vanished (temporary files left?)"
  ;;

make)
  makefile=$(block Makefile)
  command=$(block make)
  [ -n "$makefile" ] && [ -n "$command" ] || { echo "README has no Makefile recipe"; exit 1; }
  command -v make >/dev/null || { echo "SKIPPED: make is not installed"; exit 77; }
  printf '%s\n' "$makefile" > Makefile
  sprites make sprites 150
  inputs=$(ls sprites/*.png)
  count=$(echo "$inputs" | wc -l)

  bash -c "$command" > first.log 2>&1; status=$?
  expect_status "first make" 0 "$status" first.log
  [ "$(grep -c '^Processing .* OK$' first.log)" -eq "$count" ] || fail "expected $count masks made"
  masks=$(for f in $inputs; do echo "${f%.png}.mask.png"; done)
  # shellcheck disable=SC2086
  sprites mask $masks || fail "a mask is not a maskforge canvas"
  [ -z "$(find sprites -name '*.mask.mask.png')" ] || fail "masks were made from masks"
  [ -z "$(find sprites/sub -name '*.mask.png')" ] || fail "the rule reached below the folder"

  # Up to date: a second run makes nothing, even though the masks are *.png too.
  before=$(snapshot sprites)
  bash -c "$command" > second.log 2>&1; status=$?
  expect_status "second make" 0 "$status" second.log
  grep -q maskforge second.log && fail "second make ran maskforge: $(grep -c maskforge second.log) times"
  [ "$(snapshot sprites)" = "$before" ] || fail "second make changed files"

  # One sprite changed: only its mask is made again.
  touch -d '+2 seconds' sprites/sprite0001.png
  bash -c "$command" > third.log 2>&1; status=$?
  expect_status "make after a change" 0 "$status" third.log
  [ "$(grep -c '^maskforge' third.log)" -eq 1 ] && grep -q '^Processing sprites/sprite0001.png .* OK$' third.log ||
    fail "expected exactly sprite0001 to be remade"

  # A sprite that cannot be read fails the build.
  sprites corrupt sprites/sprite0002.png
  touch -d '+4 seconds' sprites/sprite0002.png
  bash -c "$command" > fourth.log 2>&1; status=$?
  [ "$status" -ne 0 ] || fail "make succeeded with an unreadable sprite"
  grep -q '^File not processed: sprites/sprite0002.png$' fourth.log || fail "no message for the unreadable sprite"

  # A maskforge that prints no line at all fails the build too: one missing
  # from PATH, and one killed before it could answer.
  rm -f sprites/sprite0002.mask.png && cp sprites/sprite0001.png sprites/sprite0002.png
  mkdir killed && printf '#!/bin/sh\nkill -9 $$\n' > killed/maskforge && chmod +x killed/maskforge
  mkdir missing && for tool in bash make awk sh nproc; do ln -s "$(command -v $tool)" missing/$tool; done
  for case in missing killed; do
    path=$PWD/$case; [ $case = killed ] && path=$PWD/killed:$PATH
    PATH=$path bash -c "$command" > $case.log 2>&1; status=$?
    [ "$status" -ne 0 ] || { fail "make succeeded with maskforge $case"; sed 's/^/  | /' $case.log | tail -n 5; }
    [ ! -e sprites/sprite0002.mask.png ] || fail "a mask appeared with maskforge $case"
  done
  ;;

failures)
  command=$(block failures)
  [ -n "$command" ] || { echo "README has no failures recipe"; exit 1; }
  check=$(printf '%s\n' "$command" | tail -n 1)
  # Table: case name, expected status of the step, preparation.
  run_case() {
    local name=$1 expected=$2 prepare=$3 limit=${4:-unlimited}
    rm -rf case && mkdir case && cd case || exit 1
    sprites make sprites 40 7
    eval "$prepare"
    cp -a sprites before
    (ulimit -f "$limit"; bash -e -c "$command") > step.log 2>&1; status=$?
    expect_status "$name" "$expected" "$status" step.log
    case $name in
      all-good) sprites filled before sprites >/dev/null || fail "$name: sprites not filled" ;;
      *) # The step's own output shows the failing line a second time, from grep.
         [ "$(grep -cE 'not processed|Failed to write!' step.log)" -ge 2 ] || fail "$name: failing line not shown" ;;
    esac
    cd ..
  }
  run_case all-good 0 ''
  run_case unreadable 1 'sprites corrupt sprites/sprite0005.png'
  run_case not-an-image 1 'echo "not a picture" > sprites/readme.png'
  # A file-size limit makes the big file's write fail; its old bytes stay.
  run_case write-fails 1 'sprites noise sprites/big.png 96; cp sprites/big.png ../big.orig' 16
  cmp -s case/sprites/big.png big.orig || fail "write-fails: the original file changed"

  # The check line on its own, against the texts the tools print.
  while IFS='|' read -r expected line; do
    printf '%s\n' "$line" > edgefill.log
    bash -c "$check" >/dev/null; status=$?
    [ "$status" = "$expected" ] || fail "check gave $status for log line: $line"
  done <<'LINES'
0|Processing a.png ... saving ... OK
0|Processing Failed.png ... saving ... OK
0|Processing x.png (64x64)... saving y.png (32x32)... OK
1|File not processed: a.png
1|Processing a.png ... Out of memory, file not processed: a.png
1|Processing a.png ... saving ... Failed to write!
0|Processing a.png ... Processing b.png ... saving ... saving ... OK
LINES
  ;;
parallel)
  command=$(block parallel)
  [ -n "$command" ] || { echo "README has no parallel recipe"; exit 1; }
  command -v parallel >/dev/null || { echo "SKIPPED: GNU parallel is not installed (Debian package parallel)"; exit 77; }
  whole_line='^(Processing sprites/[^ ]+\.png \.\.\. saving \.\.\. OK|File not processed: sprites/[^ ]+\.png)$'
  # Table: case name, expected status of the step, files made unreadable.
  while read -r name expected broken; do
    rm -rf case && mkdir case && cd case || exit 1
    sprites make sprites 300 3
    for file in $broken; do
      case $file in
        *text*) echo "not a picture" > "$file" ;;
        *) sprites corrupt "$file" ;;
      esac
    done
    cp -a sprites before
    good=$(($(find sprites -name '*.png' | wc -l) - $(echo $broken | wc -w)))
    bash -e -c "$command" > step.log 2>&1; status=$?
    expect_status "$name" "$expected" "$status" step.log
    # Every line of the log whole: one file's line, never pieces of two.
    bad=$(grep -cvE "$whole_line" edgefill.log)
    [ "$bad" -eq 0 ] || { fail "$name: $bad log lines are not whole"; grep -vE "$whole_line" edgefill.log | head -n 5; }
    [ "$(grep -c ' OK$' edgefill.log)" -eq "$good" ] || fail "$name: $(grep -c ' OK$' edgefill.log) files OK, expected $good"
    # The check names exactly the broken files: its lines follow the log's in step.log.
    named=$(tail -n +"$(($(wc -l < edgefill.log) + 1))" step.log | sed -n 's/^File not processed: //p' | LC_ALL=C sort)
    [ "$named" = "$(printf '%s\n' $broken | LC_ALL=C sort | sed '/^$/d')" ] || fail "$name: the check named: $named"
    find before -name '*.png' | while read -r file; do
      case " $broken " in *" ${file#before/} "*) cmp -s "$file" "${file#before/}" || echo "$file changed" ;; esac
    done | grep . && fail "$name: a broken file was changed"
    [ "$name" = all-good ] && { sprites filled before sprites >/dev/null || fail "$name: sprites not filled"; }
    cd ..
  done <<'CASES'
all-good 0
two-broken 1 sprites/sprite0007.png sprites/sub/deeper/sprite0120.png
not-an-image 1 sprites/text.png
CASES
  ;;
*)
  echo "unknown recipe: $recipe"; exit 2 ;;
esac

[ "$failures" -eq 0 ] && echo "recipe $recipe: all checks passed"
[ "$failures" -eq 0 ]
