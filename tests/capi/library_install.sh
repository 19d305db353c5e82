#!/usr/bin/env bash
# The C library as a user gets it:
#   library_install.sh BUILD_DIR SOURCE_DIR CMAKE
# - the shared library exports only mft_ names (nm -D --defined-only), has
#   the versioned SONAME and needs no C++ or GCC run-time library; the static
#   library defines no other global name;
# - installed into a prefix, the README's C example (examples/library/)
#   builds as strict C99 and as C++ against the header, links through
#   pkg-config (shared), through the static archive, and through the CMake
#   package's maskforge-tools::library and ::library_static, and each build
#   writes the bytes `edgefill --fast` and `maskforge ... 0.5 2` write;
# - the README's copies of both examples are the files.
# Skips (77) without cc, c++, nm, readelf or pkg-config.
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
cmake=$3
for tool in cc c++ nm readelf pkg-config python3; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shared=$(ls "$build"/capi/libmaskforge_tools.so.*.*.* 2>/dev/null | head -n 1)
static=$build/capi/libmaskforge_tools.a
[ -f "$shared" ] && [ -f "$static" ] || { echo "FAIL: no libraries in $build/capi"; exit 1; }

# Exported names: every defined dynamic symbol is mft_ (the version node the
# map file names is listed too, as an absolute symbol of its own name).
nm -D --defined-only "$shared" | sed 's/@.*//' >"$work/exported"
version_nodes=$(nm -D --defined-only "$shared" | sed -n 's/.*@@//p' | sort -u)
others=$(awk '{ print $NF }' "$work/exported" | grep -v '^mft_' | grep -vxF "$version_nodes")
[ -z "$others" ] || fail "the shared library exports names other than mft_: $(echo $others | head -c 400)"
declared=$(sed -n 's/^MFT_API .*[ *]\(mft_[a-z_]*\)(.*/\1/p' "$source/include/maskforge_tools.h" | sort | tr '\n' ' ')
exported=$(awk '{ print $NF }' "$work/exported" | grep '^mft_' | sort | tr '\n' ' ')
[ "$exported" = "$declared" ] || fail "the exported names ($exported) are not the header's functions ($declared)"
others=$(nm -g --defined-only "$static" | awk 'NF == 3 { print $3 }' | grep -v '^mft_')
[ -z "$others" ] || fail "the static library defines global names other than mft_: $(echo $others | head -c 400)"
soname=$(readelf -d "$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libmaskforge_tools.so.1 ] || fail "SONAME is '$soname', expected libmaskforge_tools.so.1"
needed=$(readelf -d "$shared" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
case $needed in *stdc++*|*libgcc_s*) fail "the shared library needs the C++ run-time: $needed" ;; esac

prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install"; cat "$work/install.log"; exit 1
fi
libdir=$(dirname "$(find "$prefix" -name libmaskforge_tools.a | head -n 1)")
export PKG_CONFIG_PATH=$libdir/pkgconfig

# A sprite with transparency, and what the tools make of it.
python3 "$source/tests/pipeline/sprites.py" make "$work/sprites" 1 7 >/dev/null
sprite=$(find "$work/sprites" -name '*.png' | head -n 1)
cp "$sprite" "$work/filled.png"
"$build/edgefill/edgefill" --fast "$work/filled.png" >/dev/null
"$build/maskforge/maskforge" "$sprite" "$work/mask.qoi" 0.5 2 >/dev/null
[ -s "$work/mask.qoi" ] || { echo "FAIL: maskforge made no mask"; exit 1; }

# The README shows both examples as they stand in examples/library/.
for file in bleed_and_mask.c bleed_many.py; do
  awk -v marker="<!-- examples/library/$file -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$source/README.md" >"$work/readme-$file"
  cmp -s "$work/readme-$file" "$source/examples/library/$file" ||
    fail "the README's copy of examples/library/$file differs from the file"
done

example=$source/examples/library/bleed_and_mask.c
# Runs a build of the example and compares what it writes with the tools' files.
check_build() {
  local name=$1 program=$2
  rm -f "$work/out-filled.png" "$work/out-mask.qoi"
  if ! "$program" "$sprite" "$work/out-filled.png" "$work/out-mask.qoi" >"$work/$name.out" 2>&1; then
    fail "$name: the example failed: $(cat "$work/$name.out")"; return
  fi
  cmp -s "$work/out-filled.png" "$work/filled.png" || fail "$name: the filled PNG differs from edgefill --fast's"
  cmp -s "$work/out-mask.qoi" "$work/mask.qoi" || fail "$name: the mask differs from maskforge's"
}

# shellcheck disable=SC2046
if cc -std=c99 -pedantic -Wall -Wextra -Werror "$example" $(pkg-config --cflags --libs maskforge-tools) \
    -Wl,-rpath,"$libdir" -o "$work/pkg-config-shared" 2>"$work/cc.log"; then
  check_build pkg-config-shared "$work/pkg-config-shared"
else
  fail "the example does not build as C99 with pkg-config: $(cat "$work/cc.log")"
fi
# The static archive, with what pkg-config --static adds.
# shellcheck disable=SC2046
if cc -std=c99 "$example" $(pkg-config --cflags maskforge-tools) "$libdir/libmaskforge_tools.a" \
    $(pkg-config --libs-only-l --static maskforge-tools | sed 's/-lmaskforge_tools//') -o "$work/static" 2>"$work/cc.log"; then
  check_build static "$work/static"
  readelf -d "$work/static" | grep -q 'libmaskforge_tools' && fail "the static build needs the shared library"
else
  fail "the example does not link with the static library: $(cat "$work/cc.log")"
fi
# shellcheck disable=SC2046
c++ -std=c++11 -Wall -Wextra -Werror -x c++ -c "$example" $(pkg-config --cflags maskforge-tools) -o "$work/cxx.o" \
  2>"$work/cxx.log" || fail "the header does not compile as C++: $(cat "$work/cxx.log")"

# The CMake package's imported targets.
mkdir "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(library_consumer LANGUAGES C CXX)
find_package(maskforge-tools 1.0 REQUIRED)
add_executable(shared_example "$example")
target_link_libraries(shared_example PRIVATE maskforge-tools::library)
add_executable(static_example "$example")
target_link_libraries(static_example PRIVATE maskforge-tools::library_static)
EOF
if "$cmake" -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" 2>&1 &&
   "$cmake" --build "$work/consumer/build" >>"$work/consumer.log" 2>&1; then
  check_build cmake-shared "$work/consumer/build/shared_example"
  check_build cmake-static "$work/consumer/build/static_example"
else
  fail "the CMake consumer does not build:"; tail -n 30 "$work/consumer.log"
fi

[ $failures -eq 0 ] && echo "library: exports, SONAME, pkg-config, static archive and CMake targets as expected"
exit $((failures > 0))
