#!/bin/sh
# `cmake --install` with a prefix and DESTDIR puts exactly the two programs,
# their gzipped manual pages, the C library (shared, static, header and
# pkg-config file, manual page), the Python module, the CMake package, the licence, the third-party
# notices, the copyright file and the changelog under DESTDIR/PREFIX, and the
# programs start there.
set -u
build=$1
cmake=$2
here=$(dirname "$0")
. "$here/check_tools_start.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/imagetools-test
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

if ! DESTDIR="$work/stage" "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "cmake --install failed:"; cat "$work/install.log"; exit 1
fi

# The C library's folder: lib/<multiarch triplet> where the compiler names one.
libdir=$(sed -n 's/^IMAGETOOLS_LIBRARY_LIBDIR:INTERNAL=//p' "$build/CMakeCache.txt")
expected="opt/imagetools-test/bin/edgefill
opt/imagetools-test/bin/maskforge
opt/imagetools-test/include/maskforge_tools.h
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-config-version.cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-config.cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-functions.cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-library-targets-$(echo "$build_type" | tr A-Z a-z).cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-library-targets.cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-run.cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-targets-$(echo "$build_type" | tr A-Z a-z).cmake
opt/imagetools-test/lib/cmake/maskforge-tools/maskforge-tools-targets.cmake
opt/imagetools-test/$libdir/libmaskforge_tools.a
opt/imagetools-test/$libdir/libmaskforge_tools.so
opt/imagetools-test/$libdir/libmaskforge_tools.so.1
opt/imagetools-test/$libdir/libmaskforge_tools.so.1.0.0
opt/imagetools-test/$libdir/pkgconfig/maskforge-tools.pc
opt/imagetools-test/share/doc/maskforge-tools/LICENSE
opt/imagetools-test/share/doc/maskforge-tools/THIRD-PARTY-NOTICES
opt/imagetools-test/share/doc/maskforge-tools/changelog.gz
opt/imagetools-test/share/doc/maskforge-tools/copyright
opt/imagetools-test/share/man/man1/edgefill.1.gz
opt/imagetools-test/share/man/man1/maskforge.1.gz
opt/imagetools-test/share/man/man3/maskforge_tools.3.gz"
# The Python module, in the site folder python3 would search under the
# prefix, or the fallback (/opt has none).
python_dir=lib/python3/dist-packages
expected=$(printf '%s\n' "$expected" "${prefix#/}/$python_dir/maskforge_tools/__init__.py" \
  "${prefix#/}/$python_dir/maskforge_tools/_installed.py" | LC_ALL=C sort)
actual=$(list_files "$work/stage")
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from what is expected"
  echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
  exit 1
fi

status=0
grep -qxF "LIBRARY = \"$prefix/$libdir/libmaskforge_tools.so.1\"" "$work/stage$prefix/$python_dir/maskforge_tools/_installed.py" ||
  { echo "the Python module does not name the installed library:"; cat "$work/stage$prefix/$python_dir/maskforge_tools/_installed.py"; status=1; }
check_tools_start "$work/stage$prefix/bin" || status=1
# The notices are the repository's own files, unchanged.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for notice in LICENSE THIRD-PARTY-NOTICES; do
  cmp -s "$source/$notice" "$work/stage$prefix/share/doc/maskforge-tools/$notice" || { echo "$notice differs from $source/$notice"; status=1; }
done
for page in maskforge edgefill; do
  if ! gzip -dc "$work/stage$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH $(echo $page | tr a-z A-Z) 1 "; then
    echo "$page.1.gz is not the $page manual page"; status=1
  fi
done
# --strip installs the programs as the Debian package has them.
if ! DESTDIR="$work/stripped" "$cmake" --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1; then
  echo "cmake --install --strip failed:"; cat "$work/install.log"; exit 1
fi
for bin in maskforge edgefill; do
  sections=$(readelf -S "$work/stripped$prefix/bin/$bin")
  if echo "$sections" | grep -qE '\.(symtab|comment)'; then echo "--strip left a symbol table or .comment in $bin"; status=1; fi
done
check_tools_start "$work/stripped$prefix/bin" || status=1
exit $status
