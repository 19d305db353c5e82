#!/usr/bin/env bash
# Builds tests/consumer, a game project's asset build, with Ninja against the
# tools and checks the build rules the CMake package gives it:
#   consumer_build.sh installed|subdirectory|fetchcontent BUILD_DIR SOURCE_DIR CMAKE
# "installed" installs BUILD_DIR into a scratch prefix and finds the package
# there; "subdirectory" adds SOURCE_DIR to the consumer with add_subdirectory
# (under a parent's -Werror -Wconversion -Wshadow, with the stb and qoi
# headers taken from folders of its own through STB_INCLUDE_DIR and
# QOI_INCLUDE_DIR);
# "fetchcontent" fetches SOURCE_DIR as git holds it (no node_modules) from a
# scratch repository, so its configure installs miniz with npm.
# A fresh build makes every output as the programs themselves would, a second
# build does nothing, a touched input (or program) remakes only its outputs, a
# broken input fails the build, names the file and damages no earlier output,
# the consumer's own settings stay as they were (the tools built optimised all
# the same, beside its own targets named miniz, imagecore and the like), calls that cannot work stop at configure time, and two targets
# listing the same outputs build with Makefiles. Skips (77) without ninja or
# python3 (and git, for fetchcontent).
set -uo pipefail
mode=$1
build=$(realpath "$2")
source=$(realpath "$3")
cmake=$4
sprites() { python3 "$source/tests/pipeline/sprites.py" "$@"; }

needed="ninja python3"
[ "$mode" = fetchcontent ] && needed="$needed git npm"
for tool in $needed; do
  command -v $tool >/dev/null 2>&1 ||
    { echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
show() { sed 's/^/  | /' "$1" | tail -n 30; }

mkdir "$work/src"
cp "$source/tests/consumer/"* "$work/src/"
sprites make "$work/src/sprites" 9 >/dev/null
consumer=$work/build
bindir=$consumer/maskforge-tools
case $mode in
installed)
  if ! "$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    echo "cmake --install failed:"; show "$work/install.log"; exit 1
  fi
  configure=(-DCMAKE_PREFIX_PATH="$work/prefix")
  bindir=$work/prefix/bin ;;
subdirectory)
  # A parent that is strict about warnings builds the tools all the same; it
  # has its own copies of the header-only libraries.
  for header in stb/stb_image.h stb/stb_image_write.h qoi/qoi.h; do
    variable=$(echo "${header%%/*}" | tr a-z A-Z)_INCLUDE_DIR
    found=$(sed -n "s/^$variable:PATH=//p" "$build/CMakeCache.txt")
    mkdir -p "$work/headers/${header%%/*}" && cp "$found/${header#*/}" "$work/headers/$header" ||
      { echo "no ${header#*/} in $found ($variable of $build)"; exit 1; }
  done
  configure=(-DMASKFORGE_TOOLS_SOURCE_DIR="$source" "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wconversion -Wshadow -Werror"
             -DSTB_INCLUDE_DIR="$work/headers/stb" -DQOI_INCLUDE_DIR="$work/headers/qoi") ;;
fetchcontent)
  # The files git holds, new ones not yet committed included, in a scratch
  # repository: node_modules and the build trees stay behind.
  mkdir "$work/repo"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard |
      tar -C "$source" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/repo" -xf -
  else
    tar -C "$source" --exclude=./build --exclude=./node_modules -cf - . | tar -C "$work/repo" -xf -
  fi
  [ ! -e "$work/repo/node_modules" ] || { echo "the scratch repository holds node_modules"; exit 1; }
  git -C "$work/repo" init -q && git -C "$work/repo" add -A &&
    git -C "$work/repo" -c user.name=test -c user.email=test@example.org commit -qm snapshot ||
    { echo "could not make the scratch repository"; exit 1; }
  configure=(-DMASKFORGE_TOOLS_GIT_REPOSITORY="file://$work/repo"
             -DMASKFORGE_TOOLS_GIT_TAG="$(git -C "$work/repo" rev-parse HEAD)")
  bindir=$consumer/_deps/maskforge-tools-build
  # npm installs miniz from its cache, as setup.sh's `npm ci` left it, not the network.
  export npm_config_offline=true ;;
*)
  echo "unknown mode: $mode"; exit 2 ;;
esac
if ! "$cmake" -S "$work/src" -B "$consumer" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${configure[@]}" \
     >"$work/configure.log" 2>&1; then
  if grep -q ENOTCACHED "$work/configure.log"; then
    echo "SKIPPED: miniz is not in npm's cache (run scripts/setup.sh, which fetches it)"; exit 77
  fi
  echo "configuring the consumer failed:"; show "$work/configure.log"; exit 1
fi
build_assets() { ninja -C "$consumer" -j 4 "$@" >"$work/ninja.log" 2>&1; }
# Size, mtime and checksum of every file under the given folders.
snapshot() {
  find "$@" -type f -printf '%p %s %T@\n' | LC_ALL=C sort
  find "$@" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
}
outputs_of() {  # the outputs the consumer makes from sprites/NAME.png
  echo "$consumer/masks/$1.mask.png"; echo "$consumer/filled/$1.png"
  [ "$1" = sprite0004 ] && { echo "$consumer/options/blurred.mask.qoi"; echo "$consumer/options/fast.png"; }
}

# 1. A fresh build makes every output, each exactly what the program makes.
build_assets || { fail "fresh build failed"; show "$work/ninja.log"; }
maskforge=$(find "$bindir" -type f -name maskforge -perm -u+x | head -n 1)
edgefill=$(find "$bindir" -type f -name edgefill -perm -u+x | head -n 1)
names=$(cd "$work/src/sprites" && find . -name '*.png' | sed 's|^\./||; s|\.png$||' | LC_ALL=C sort)
[ "$(echo "$names" | wc -l)" -eq 9 ] || fail "expected 9 sprites: $names"
expected=$work/expected
mkdir "$expected"
same_as_by_hand() {  # same_as_by_hand OUTPUT FILE: the rule's output has the bytes the program wrote to FILE
  cmp -s "$1" "$2" || fail "${1#"$consumer"/} differs from running the program by hand"
}
for name in $names; do
  input=$work/src/sprites/$name.png
  "$maskforge" "$input" "$expected/mask.png" >/dev/null
  same_as_by_hand "$consumer/masks/$name.mask.png" "$expected/mask.png"
  cp "$input" "$expected/filled.png" && "$edgefill" "$expected/filled.png" >/dev/null
  same_as_by_hand "$consumer/filled/$name.png" "$expected/filled.png"
done
"$maskforge" "$work/src/sprites/sprite0004.png" "$expected/blurred.qoi" 1 3 1.5 >/dev/null
same_as_by_hand "$consumer/options/blurred.mask.qoi" "$expected/blurred.qoi"
cp "$work/src/sprites/sprite0004.png" "$expected/fast.png" && "$edgefill" --fast "$expected/fast.png" >/dev/null
same_as_by_hand "$consumer/options/fast.png" "$expected/fast.png"
sprites filled "$work/src/sprites" "$consumer/filled" >/dev/null || fail "a filled output is not its sprite filled"
leftovers=$(find "$consumer/masks" "$consumer/filled" "$consumer/options" -name '.*')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
cp -a "$work/src/sprites" "$work/original"

# 2. Nothing to do the second time.
before=$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")
build_assets || fail "second build failed"
grep -q '^ninja: no work to do\.$' "$work/ninja.log" || { fail "second build did work"; show "$work/ninja.log"; }
[ "$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")" = "$before" ] || fail "second build changed outputs"

# 3. One touched input remakes its own outputs and nothing else.
changed_outputs() {  # the output files whose line in the snapshot differs
  diff <(echo "$1") <(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options") |
    sed -n 's/^> \([^ ]*\) .*/\1/p' | LC_ALL=C sort -u
}
for name in sprite0001 sprite0004; do
  before=$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")
  touch "$work/src/sprites/$name.png"  # Ninja compares times to the nanosecond
  build_assets || fail "build after touching $name failed"
  [ "$(changed_outputs "$before")" = "$(outputs_of $name | LC_ALL=C sort)" ] ||
    { fail "touching $name remade: $(changed_outputs "$before")"; show "$work/ninja.log"; }
done

# A changed program remakes every output it made, and only those.
before=$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")
touch "$maskforge"
build_assets || fail "build after a new maskforge failed"
[ "$(changed_outputs "$before")" = "$( (find "$consumer/masks" -type f; echo "$consumer/options/blurred.mask.qoi") | LC_ALL=C sort)" ] ||
  { fail "a new maskforge remade: $(changed_outputs "$before")"; show "$work/ninja.log"; }

# 4. A broken input fails the build for each rule that reads it, and says
# which file; its earlier outputs stay as they were, none is left half-made,
# and the next build fails again rather than taking the old outputs as done.
broken=sprite0002
before=$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")
sprites corrupt "$work/src/sprites/$broken.png"
for attempt in first second; do
  if build_assets -k 0; then
    fail "$attempt build succeeded with a broken $broken.png"
  fi
  for line in "maskforge_add_mask: no mask made from $work/src/sprites/$broken.png" \
              "edgefill_add_filled: $work/src/sprites/$broken.png could not be filled"; do
    grep -qxF "$line" "$work/ninja.log" || { fail "$attempt build: no line '$line'"; show "$work/ninja.log"; }
  done
done
[ "$(snapshot "$consumer/masks" "$consumer/filled" "$consumer/options")" = "$before" ] ||
  fail "the failed build changed outputs: $(changed_outputs "$before")"
leftovers=$(find "$consumer/masks" "$consumer/filled" "$consumer/options" -name '.*')
[ -z "$leftovers" ] || fail "temporary files left after the failure: $leftovers"
diff -r "$work/original" "$work/src/sprites" | grep -v "$broken.png" && fail "the build changed its inputs"

# 5. The consumer's own settings stay its own: its CPack configuration and
# install rules, its (empty) build type, and no test option of the tools.
cache=$consumer/CMakeCache.txt
grep -qxF 'set(CPACK_PACKAGE_NAME "asset-consumer")' "$consumer/CPackConfig.cmake" ||
  fail "CPackConfig.cmake is not the consumer's: $(grep -E 'CPACK_PACKAGE_NAME|CPACK_GENERATOR ' "$consumer/CPackConfig.cmake")"
grep -q '^set(CPACK_GENERATOR "TGZ")$' "$consumer/CPackConfig.cmake" || fail "the consumer's CPack generator changed"
grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=.' "$cache" && fail "the consumer's build type was set: $(grep '^CMAKE_BUILD_TYPE' "$cache")"
grep -q '^BUILD_TESTING:' "$cache" && fail "the tools' tests were added to the consumer"
"$cmake" --install "$consumer" --prefix "$work/consumer-install" >/dev/null 2>&1 || fail "the consumer's install failed"
# Built from source without a build type, the tools are optimised as Release
# builds them; the consumer's own program keeps its own empty flags.
if [ "$mode" != installed ]; then
  python3 - "$consumer/compile_commands.json" <<'PYTHON' || fail "compile lines: see above"
import json, sys
failed = False
for entry in json.load(open(sys.argv[1])):
    words = entry["command"].split()
    own = entry["file"].endswith("asset_count.c")
    optimised = "-O3" in words and "-DNDEBUG" in words
    if own and (optimised or any(w.startswith(("-W", "-D_FORTIFY", "-fstack")) for w in words)):
        print("the consumer's own program got the tools' flags:", entry["command"]); failed = True
    if not own and not optimised:
        print("not built optimised:", entry["command"]); failed = True
if not any(e["file"].endswith("asset_count.c") for e in json.load(open(sys.argv[1]))):
    print("the consumer's own program is missing from", sys.argv[1]); failed = True
sys.exit(failed)
PYTHON
fi
# The header folders given are the ones compiled against, and no other.
if [ "$mode" = subdirectory ]; then
  for folder in stb qoi; do
    grep -qF -- "-isystem $work/headers/$folder " "$consumer/compile_commands.json" ||
      fail "the tools are not compiled against the given $folder headers"
  done
  grep -qE -- '-isystem /usr/include(/stb)? ' "$consumer/compile_commands.json" &&
    fail "the tools are compiled against /usr/include's headers though others were given"
fi
installed=$(cd "$work/consumer-install" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(for name in $names; do echo "share/asset-consumer/$(basename "$name").mask.png"; echo "share/asset-consumer/$(basename "$name").png"; done
           echo share/asset-consumer/blurred.mask.qoi; echo share/asset-consumer/fast.png)
[ "$installed" = "$(echo "$expected" | LC_ALL=C sort)" ] || fail "the consumer installs more than its assets: $installed"

# 6. Calls that cannot work stop at configure time with a reason (installed
# package only: the functions are the same files either way).
if [ "$mode" = installed ]; then
  while IFS='|' read -r call expected; do
    rm -rf "$work/call" && mkdir -p "$work/call/src"
    printf '%s\n' "cmake_minimum_required(VERSION 3.25)" "project(call LANGUAGES NONE)" \
      "find_package(maskforge-tools 1.0 REQUIRED)" "$call" > "$work/call/src/CMakeLists.txt"
    "$cmake" -S "$work/call/src" -B "$work/call/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      >"$work/call/log" 2>&1; status=$?
    if [ -z "$expected" ]; then
      [ "$status" -eq 0 ] || { fail "'$call' was refused"; show "$work/call/log"; }
    elif [ "$status" -eq 0 ] || ! tr -s ' \n' ' ' < "$work/call/log" | grep -qF "$expected"; then
      fail "'$call': status $status, no '$expected'"; show "$work/call/log"
    fi
  done <<'CALLS'
maskforge_add_mask(out.png in.png SCALE .25 RADIUS 2 SIGMA -1.5e0)|
edgefill_add_filled(out.png in.png FAST)|
maskforge_add_mask(out.png in.png SIGMA 2)|maskforge_add_mask: SIGMA 2 without RADIUS has no effect
maskforge_add_mask(out.png in.png SCALE half)|maskforge_add_mask: SCALE half is not a number
maskforge_add_mask(out.png in.png RADIUS -1)|maskforge_add_mask: RADIUS -1 is not a whole number, 0 or more
maskforge_add_mask(out.png in.png BLUR 2)|maskforge_add_mask: unknown arguments: BLUR;2
maskforge_add_mask(out.png in.png RADIUS)|maskforge_add_mask: RADIUS needs a value
edgefill_add_filled(out.png in.png FAST SLOW)|edgefill_add_filled: unknown arguments: SLOW
edgefill_add_filled(${CMAKE_CURRENT_SOURCE_DIR}/in.png in.png)|edgefill_add_filled: the output
CALLS

  # A second rule for an output any earlier call declared stops the configure
  # and names both callers, in one directory or two (table: the calls of the
  # top directory, then of a/ and b/, which share the top's binary folder).
  while IFS='|' read -r top a b first second; do
    rm -rf "$work/call" && mkdir -p "$work/call/src/a" "$work/call/src/b"
    { printf '%s\n' "cmake_minimum_required(VERSION 3.25)" "project(call LANGUAGES NONE)" \
        "find_package(maskforge-tools 1.0 REQUIRED)"
      printf '%b\n' "$top"  # \n between two calls
      printf '%s\n' "add_subdirectory(a)" "add_subdirectory(b)"; } > "$work/call/src/CMakeLists.txt"
    echo "$a" > "$work/call/src/a/CMakeLists.txt"
    echo "$b" > "$work/call/src/b/CMakeLists.txt"
    "$cmake" -S "$work/call/src" -B "$work/call/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      >"$work/call/log" 2>&1; status=$?
    said=$(tr -s ' \n' ' ' < "$work/call/log")
    if [ "$status" -eq 0 ]; then
      fail "a second rule for one output was accepted: $top / $a / $b"
    else
      for caller in "$first" "$second"; do
        name=${caller%@*}; dir=${caller#*@}
        echo "$said" | grep -qF "$name in $work/call/src/${dir}CMakeLists.txt" ||
          { fail "the refusal does not name $name in ${dir}CMakeLists.txt"; show "$work/call/log"; }
      done
    fi
  done <<'DUPLICATES'
|maskforge_add_mask(${CMAKE_BINARY_DIR}/shared.png in.png)|edgefill_add_filled(${CMAKE_BINARY_DIR}/shared.png in.png)|maskforge_add_mask@a/|edgefill_add_filled@b/
|edgefill_add_filled(${CMAKE_BINARY_DIR}/shared.png in.png)|edgefill_add_filled(${CMAKE_BINARY_DIR}/shared.png other.png FAST)|edgefill_add_filled@a/|edgefill_add_filled@b/
maskforge_add_mask(shared.png in.png)|maskforge_add_mask(${CMAKE_BINARY_DIR}/shared.png in.png SCALE 1)||maskforge_add_mask@|maskforge_add_mask@a/
maskforge_add_mask(out.png in.png)\nmaskforge_add_mask(out.png in.png RADIUS 2)|||maskforge_add_mask@|maskforge_add_mask@
DUPLICATES

  # Two targets of one directory listing the same filled outputs: with
  # Makefiles each target runs the rules, at once under -j; every run fills
  # its own copy, so the builds pass and the outputs are the programs' own.
  if ! command -v make >/dev/null 2>&1; then
    echo "make is not installed: the Makefiles case is not run"
  else
  rm -rf "$work/twice" && mkdir -p "$work/twice/src" && cp -a "$work/original" "$work/twice/src/sprites"
  cat > "$work/twice/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(twice LANGUAGES NONE)
find_package(maskforge-tools 1.0 REQUIRED)
file(GLOB_RECURSE sprites RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} sprites/*.png)
set(outputs)
foreach(sprite ${sprites})
  edgefill_add_filled(filled/${sprite} ${sprite})
  list(APPEND outputs ${CMAKE_CURRENT_BINARY_DIR}/filled/${sprite})
endforeach()
add_custom_target(textures ALL DEPENDS ${outputs})
add_custom_target(atlas ALL DEPENDS ${outputs})
CMAKE
  "$cmake" -S "$work/twice/src" -B "$work/twice/build" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$work/prefix" \
    >"$work/twice/log" 2>&1 || { fail "configuring the two-target project failed"; show "$work/twice/log"; }
  for attempt in 1 2 3; do
    rm -rf "$work/twice/build/filled"
    if ! make -C "$work/twice/build" -j 8 >"$work/twice/log" 2>&1; then
      fail "build $attempt with two targets for the same outputs failed"; show "$work/twice/log"; continue
    fi
    for name in $names; do
      cp "$work/original/$name.png" "$work/twice/by-hand.png" && "$edgefill" "$work/twice/by-hand.png" >/dev/null
      cmp -s "$work/twice/build/filled/sprites/$name.png" "$work/twice/by-hand.png" ||
        fail "build $attempt: filled/sprites/$name.png differs from running edgefill by hand"
    done
    leftovers=$(find "$work/twice/build/filled" -name '.*')
    [ -z "$leftovers" ] || fail "build $attempt left temporary files: $leftovers"
  done
  fi

  # With Ninja the target that lists the outputs may be in another directory
  # than the calls that made their rules, either way round: the rules are
  # found, the outputs are the programs' own, and a second build does nothing.
  while IFS='|' read -r layout top sub; do
    rm -rf "$work/apart" && mkdir -p "$work/apart/src/art"
    cp "$work/original/sprite0001.png" "$work/apart/src/art/a.png"
    { printf '%s\n' "cmake_minimum_required(VERSION 3.25)" "project(apart LANGUAGES NONE)" \
        "find_package(maskforge-tools 1.0 REQUIRED)" "add_subdirectory(art)"
      printf '%b\n' "$top"; } > "$work/apart/src/CMakeLists.txt"  # \n between two calls
    printf '%b\n' "$sub" > "$work/apart/src/art/CMakeLists.txt"
    if ! "$cmake" -S "$work/apart/src" -B "$work/apart/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
         >"$work/apart/log" 2>&1; then
      fail "$layout: configure failed"; show "$work/apart/log"; continue
    fi
    if ! ninja -C "$work/apart/build" >"$work/apart/log" 2>&1; then
      fail "$layout: the build failed"; show "$work/apart/log"; continue
    fi
    "$maskforge" "$work/apart/src/art/a.png" "$work/apart/by-hand.png" >/dev/null
    cmp -s "$work/apart/build/art/a.mask.png" "$work/apart/by-hand.png" ||
      fail "$layout: art/a.mask.png differs from running maskforge by hand"
    cp "$work/apart/src/art/a.png" "$work/apart/by-hand.png" && "$edgefill" "$work/apart/by-hand.png" >/dev/null
    cmp -s "$work/apart/build/art/a.filled.png" "$work/apart/by-hand.png" ||
      fail "$layout: art/a.filled.png differs from running edgefill by hand"
    ninja -C "$work/apart/build" >"$work/apart/log" 2>&1 && grep -q '^ninja: no work to do\.$' "$work/apart/log" ||
      { fail "$layout: the second build did work"; show "$work/apart/log"; }
  done <<'LAYOUTS'
rules in art/, target at the top|add_custom_target(assets ALL DEPENDS ${CMAKE_BINARY_DIR}/art/a.mask.png ${CMAKE_BINARY_DIR}/art/a.filled.png)|maskforge_add_mask(a.mask.png a.png)\nedgefill_add_filled(a.filled.png a.png)
rules at the top, target in art/|maskforge_add_mask(art/a.mask.png art/a.png)\nedgefill_add_filled(art/a.filled.png art/a.png)|add_custom_target(assets ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/a.mask.png ${CMAKE_CURRENT_BINARY_DIR}/a.filled.png)
LAYOUTS
fi

# 8. Fetched where npm is not on PATH: configuring stops with one message
# naming both ways, and goes through given MINIZ_DIR.
if [ "$mode" = fetchcontent ]; then
  mkdir "$work/no-npm"
  IFS=: read -ra path_dirs <<< "$PATH"
  for dir in "${path_dirs[@]}"; do  # the first of each name, as PATH finds it
    [ -d "$dir" ] && find "$dir" -maxdepth 1 ! -type d ! -name npm -exec ln -s -t "$work/no-npm" {} + 2>/dev/null
  done
  miniz=$consumer/_deps/maskforge-tools-src/node_modules/miniz.c
  while IFS='|' read -r name option expected; do
    rm -rf "$work/no-npm-build"
    PATH=$work/no-npm "$cmake" -S "$work/src" -B "$work/no-npm-build" -G Ninja "${configure[@]}" $option \
      >"$work/no-npm.log" 2>&1; status=$?
    said=$(tr -s ' \n' ' ' < "$work/no-npm.log")
    if [ -z "$expected" ]; then
      [ "$status" -eq 0 ] || { fail "$name: configure failed"; show "$work/no-npm.log"; }
      grep -qF "$miniz/miniz.c" "$work/no-npm-build/build.ninja" ||
        fail "$name: miniz is not compiled from $miniz"
    elif [ "$status" -eq 0 ] || ! echo "$said" | grep -qF "$expected"; then
      fail "$name: status $status, no '$expected'"; show "$work/no-npm.log"
    fi
  done <<CASES
no npm, no MINIZ_DIR||miniz is missing (no miniz.c and miniz.h in $work/no-npm-build/_deps/maskforge-tools-src/node_modules/miniz.c): set MINIZ_DIR to a folder that holds them, or have npm install them from package-lock.json
no npm, MINIZ_DIR given|-DMINIZ_DIR=$miniz|
CASES
fi

[ "$failures" -eq 0 ] && echo "consumer build ($mode): all checks passed"
[ "$failures" -eq 0 ]
