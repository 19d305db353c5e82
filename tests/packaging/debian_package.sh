#!/bin/sh
# Builds the Debian packages from the build tree and checks what a user would
# get from the tools' package: the file list, the control fields, libraries
# the binaries need, that they are stripped and hardened as Debian's own (and
# lintian finds no fault there), that both programs start once unpacked, the
# machine-readable copyright file and the changelog, and that the maintainer
# is chosen at configure time; then the packages of the C library and the
# Python module. Skips (77) without dpkg-deb.
set -u
build=$1
cpack=$2
version=$3
here=$(dirname "$0")
. "$here/check_tools_start.sh"

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian package dpkg-dev; scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Own output directory, so that parallel runs and the build tree stay apart.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  echo "cpack failed:"; cat "$work/cpack.log"; exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/maskforge-tools_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "expected package $deb, found:"; ls -l "$work/out"; exit 1
fi

status=0
fail() { echo "$@"; status=1; }

# File list: the two programs, their manual pages, the CMake package, the
# licence, the notices, the copyright file and the changelog, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | LC_ALL=C sort)
expected="usr/bin/edgefill
usr/bin/maskforge
usr/lib/cmake/maskforge-tools/maskforge-tools-config-version.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-config.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-functions.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-run.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-targets-release.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-targets.cmake
usr/share/doc/maskforge-tools/LICENSE
usr/share/doc/maskforge-tools/THIRD-PARTY-NOTICES
usr/share/doc/maskforge-tools/changelog.gz
usr/share/doc/maskforge-tools/copyright
usr/share/man/man1/edgefill.1.gz
usr/share/man/man1/maskforge.1.gz"
[ "$files" = "$expected" ] || fail "package files differ; expected:
$expected
actual:
$files"
# Programs executable, pages readable by everyone, everything owned by root.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/' | while read -r mode owner rest; do
  path=${rest##* }
  case $path in
    */bin/*) [ "$mode" = "-rwxr-xr-x" ] || echo "mode $mode for $path" ;;
    *) [ "$mode" = "-rw-r--r--" ] || echo "mode $mode for $path" ;;
  esac
  [ "$owner" = "root/root" ] || echo "owner $owner for $path"
done > "$work/modes"
[ -s "$work/modes" ] && fail "$(cat "$work/modes")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = maskforge-tools ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), expected $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
field Description | head -n 1 | grep -q . || fail "no Description summary"

# Dependencies: exactly the C library, with a version (the C++ run-time is linked in).
depends=$(field Depends)
echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^libc6 (>= [^)]*)$" || fail "Depends lacks a versioned libc6: $depends"
others=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -Ev '^libc6$')
[ -z "$others" ] || fail "unexpected dependencies: $others"

dpkg-deb -x "$deb" "$work/root"
for bin in maskforge edgefill; do
  # stb, qoi, miniz and the C++ run-time are linked in; only the C library
  # remains (with its dynamic loader, which the static C++ run-time names).
  needed=$(readelf -d "$work/root/usr/bin/$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
           grep -Ev '^(libc\.so\.6|libm\.so\.6|ld-linux[-a-z0-9_]*\.so\.[0-9]+)$')
  [ -z "$needed" ] || fail "$bin needs unexpected libraries: $needed"
  # Stripped as dh_strip strips: no symbol table, no compiler comments.
  readelf -S "$work/root/usr/bin/$bin" | grep -q '\.symtab' && fail "$bin is not stripped"
  readelf -S "$work/root/usr/bin/$bin" | grep -q '\.comment' && fail "$bin keeps its .comment section"
  # Hardened: relocations read-only and bound at start-up, the stack
  # protector and the checked (fortified) C library functions in use.
  readelf -d "$work/root/usr/bin/$bin" | grep -q 'FLAGS.*BIND_NOW' || fail "$bin is not linked with -z now"
  readelf -lW "$work/root/usr/bin/$bin" | grep -q GNU_RELRO || fail "$bin is not linked with -z relro"
  symbols=$(readelf --dyn-syms -W "$work/root/usr/bin/$bin")
  echo "$symbols" | grep -q ' __stack_chk_fail' || fail "$bin has no stack protector"
  echo "$symbols" | grep -q ' __[a-z]*_chk' || fail "$bin calls no fortified function"
done
if command -v lintian >/dev/null 2>&1; then
  lintian -I --pedantic "$deb" > "$work/lintian.log" 2>&1
  tags=$(grep -E '^[EWIP]: .*(hardening-|binary-has-unneeded-section|unstripped-binary)' "$work/lintian.log")
  [ -z "$tags" ] || fail "lintian: $tags"
else
  echo "lintian is not installed (scripts/setup.sh installs it): its checks are not run"
fi
check_tools_start "$work/root/usr/bin" || status=1
for page in maskforge edgefill; do
  gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" | grep -q "\"$page $version\"" ||
    fail "$page.1.gz does not carry version $version"
done

# The licence and the notices are the repository's files, word for word.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for notice in LICENSE THIRD-PARTY-NOTICES; do
  cmp -s "$source/$notice" "$work/root/usr/share/doc/maskforge-tools/$notice" || fail "$notice differs from $source/$notice"
done

# Copyright: machine-readable, every Files paragraph with a copyright and a
# licence whose text is given, and every linked component named.
copyright=$work/root/usr/share/doc/maskforge-tools/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright: first line is not the machine-readable format"
problems=$(awk '
  function close_paragraph() {
    if (files != "" && (copyright == 0 || license == "")) print "paragraph Files: " files " lacks Copyright or License"
    if (files != "") { n = split(license, names, / or /); for (i = 1; i <= n; i++) used[names[i]] = files }
    if (files == "" && license != "") { if (text) given[license] = 1; else print "License: " license " has no text" }
    files = ""; copyright = 0; license = ""; text = 0
  }
  /^$/ { close_paragraph(); next }
  /^Files: / { files = substr($0, 8) }
  /^Copyright: / { copyright = 1 }
  /^License: / { license = substr($0, 10) }
  /^ / && license != "" && files == "" { text = 1 }
  END { close_paragraph(); for (name in used) if (!(name in given)) print "licence " name " (" used[name] ") has no text" }
' "$copyright")
[ -z "$problems" ] || fail "copyright: $problems"
for component in "Files: \*" "Files: node_modules/miniz.c/\*" "Files: qoi.h" "Files: stb_image.h stb_image_write.h" \
                 "Files: libstdc++.a libgcc.a libgcc_eh.a"; do
  grep -qx "$component" "$copyright" || fail "copyright does not name $component"
done
for holder in "The maskforge and edgefill developers" "Rich Geldreich" "RAD Game Tools and Valve Software" "Dominic Szablewski" "Sean Barrett"; do
  grep -q "^\(Copyright:\| \) *[0-9-]* $holder" "$copyright" || fail "copyright does not name $holder"
done
grep -qx "Copyright: Free Software Foundation, Inc." "$copyright" || fail "copyright does not name the GCC run-time's holder"
grep -qx "License: GPL-3+ with GCC-exception-3.1 exception" "$copyright" || fail "copyright does not name the GCC run-time's licence"
# The versions are the installed packages' that hold the headers (and the
# static C++ library) the build used, as dpkg knows them now.
cache=$build/CMakeCache.txt
for file in "$(sed -n 's/^STB_INCLUDE_DIR:PATH=//p' "$cache")/stb_image.h" "$(sed -n 's/^QOI_INCLUDE_DIR:PATH=//p' "$cache")/qoi.h"; do
  owner=$(dpkg-query -S "$file" 2>/dev/null | sed -n '1s/[:,].*//p')
  [ -n "$owner" ] || { echo "$file belongs to no Debian package: its version is not checked"; continue; }
  installed=$(dpkg-query -W -f='${Version}' "$owner")
  tr '\n' ' ' < "$copyright" | tr -s ' ' | grep -qF "from the Debian package $owner ($installed)" ||
    fail "copyright does not say $owner ($installed)"
done

# Changelog: Debian format, its latest entry the package's version and maintainer.
gzip -dc "$work/root/usr/share/doc/maskforge-tools/changelog.gz" > "$work/changelog" || fail "changelog.gz is not gzip data"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Source 2>&1)" = maskforge-tools ] || fail "changelog: not for maskforge-tools"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)" = "$version" ] ||
  fail "changelog: latest entry $(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1), expected $version"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer 2>&1)" = "$(field Maintainer)" ] ||
  fail "changelog: maintainer $(dpkg-parsechangelog -l "$work/changelog" -S Maintainer 2>&1), package says $(field Maintainer)"

# The C library's packages and the Python module's, from the same source:
# their files, fields and control files, no lintian error or warning at all,
# the tools' copyright file and changelog, and, unpacked, the module works on
# the library and the C example builds against the development files.
libdir=$(sed -n 's/^IMAGETOOLS_LIBRARY_LIBDIR:INTERNAL=//p' "$build/CMakeCache.txt")
lib_deb="$work/out/libmaskforge-tools1_${version}_${arch}.deb"
dev_deb="$work/out/libmaskforge-tools-dev_${version}_${arch}.deb"
python_deb="$work/out/python3-maskforge-tools_${version}_all.deb"
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort; }
for deb in "$lib_deb" "$dev_deb" "$python_deb"; do
  [ -f "$deb" ] || { fail "expected package $deb, found: $(ls "$work/out")"; continue; }
  package=$(dpkg-deb -f "$deb" Package)
  case $package in
    libmaskforge-tools1) expected_files="usr/$libdir/libmaskforge_tools.so.1
usr/$libdir/libmaskforge_tools.so.$version"
      expected_depends="^libc6 \(>= [^)]*\)$" ;;
    libmaskforge-tools-dev) expected_files="usr/include/maskforge_tools.h
usr/lib/cmake/maskforge-tools/maskforge-tools-library-targets-release.cmake
usr/lib/cmake/maskforge-tools/maskforge-tools-library-targets.cmake
usr/$libdir/libmaskforge_tools.a
usr/$libdir/libmaskforge_tools.so
usr/$libdir/pkgconfig/maskforge-tools.pc
usr/share/man/man3/maskforge_tools.3.gz"
      expected_depends="^libmaskforge-tools1 \(= $version\), maskforge-tools \(= $version\)$" ;;
    python3-maskforge-tools) expected_files="usr/lib/python3/dist-packages/maskforge_tools/__init__.py
usr/lib/python3/dist-packages/maskforge_tools/_installed.py"
      expected_depends="^python3, python3-numpy, libmaskforge-tools1 \(>= $version\)$" ;;
  esac
  expected_files=$(printf '%s\n' "$expected_files" "usr/share/doc/$package/changelog.gz" "usr/share/doc/$package/copyright" |
    LC_ALL=C sort)
  [ "$(contents "$deb")" = "$expected_files" ] || fail "$package holds:
$(contents "$deb")
expected:
$expected_files"
  dpkg-deb -f "$deb" Depends | grep -Eq "$expected_depends" || fail "$package: Depends: $(dpkg-deb -f "$deb" Depends)"
  [ "$(dpkg-deb -f "$deb" Source)" = maskforge-tools ] || fail "$package: Source: $(dpkg-deb -f "$deb" Source)"
  if command -v lintian >/dev/null 2>&1; then
    tags=$(lintian -I --pedantic "$deb" 2>&1 | grep -E '^[EW]: ')
    [ -z "$tags" ] || fail "lintian: $tags"
  fi
  dpkg-deb -x "$deb" "$work/library-root"
  for file in copyright changelog.gz; do
    cmp -s "$work/library-root/usr/share/doc/$package/$file" "$work/root/usr/share/doc/maskforge-tools/$file" ||
      fail "$package: $file differs from the tools' package's"
  done
done
dpkg-deb -e "$lib_deb" "$work/library-control"
[ "$(cat "$work/library-control/shlibs")" = "libmaskforge_tools 1 libmaskforge-tools1 (>= $version)" ] ||
  fail "libmaskforge-tools1: shlibs: $(cat "$work/library-control/shlibs")"
[ "$(cat "$work/library-control/triggers")" = "activate-noawait ldconfig" ] || fail "libmaskforge-tools1: no ldconfig trigger"
for script in postinst postrm; do
  [ -e "$work/library-control/$script" ] && fail "libmaskforge-tools1 has a $script (the trigger runs ldconfig)"
done
root=$work/library-root
if python3 -c 'import numpy' 2>/dev/null; then
  got=$(PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$root/usr/$libdir" \
        python3 -c 'import maskforge_tools as m; print(m.version(), len(m.encode(m.load(open("'"$source"'/examples/sprite.png", "rb").read()))) > 0)')
  [ "$got" = "$version True" ] || fail "the unpacked module on the unpacked library: $got"
fi
if command -v pkg-config >/dev/null 2>&1 && command -v cc >/dev/null 2>&1; then
  # shellcheck disable=SC2046
  cc -std=c99 "$source/examples/library/bleed_and_mask.c" \
     $(PKG_CONFIG_PATH="$root/usr/$libdir/pkgconfig" pkg-config --cflags --libs maskforge-tools) -o "$work/example" &&
    LD_LIBRARY_PATH="$root/usr/$libdir" "$work/example" "$source/examples/sprite.png" "$work/f.png" "$work/m.qoi" >/dev/null ||
    fail "the C example does not build and run against the unpacked development package"
fi

# The maintainer is chosen at configure time and reaches both places.
chosen="Ada Lovelace <ada@studio.example>"
cmake=$(dirname "$cpack")/cmake
if "$cmake" -S "$source" -B "$work/configured" -DIMAGETOOLS_MAINTAINER="$chosen" -DBUILD_TESTING=OFF -DIMAGETOOLS_BENCH=OFF \
     >"$work/configure.log" 2>&1; then
  grep -qxF "set(CPACK_PACKAGE_CONTACT \"$chosen\")" "$work/configured/CPackConfig.cmake" ||
    fail "IMAGETOOLS_MAINTAINER did not reach the package's Maintainer field"
  [ "$(dpkg-parsechangelog -l "$work/configured/debian/changelog" -S Maintainer 2>&1)" = "$chosen" ] ||
    fail "IMAGETOOLS_MAINTAINER did not reach the changelog"
else
  fail "configuring with IMAGETOOLS_MAINTAINER failed: $(tail -n 5 "$work/configure.log")"
fi
exit $status
