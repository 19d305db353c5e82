#!/bin/sh
# Builds the Debian package from the build tree and checks what a user would
# get from it: the file list, the control fields, libraries the binaries need,
# and that both programs start once unpacked. Skips (77) without dpkg-deb.
set -u
build=$1
cpack=$2
version=$3
here=$(dirname "$0")
. "$here/check_tools_start.sh"

for tool in dpkg-deb dpkg-shlibdeps; do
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

# File list: the two programs and two manual pages, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | LC_ALL=C sort)
expected="usr/bin/edgefill
usr/bin/maskforge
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
  # Stripped: no symbol table is shipped.
  readelf -S "$work/root/usr/bin/$bin" | grep -q '\.symtab' && fail "$bin is not stripped"
done
check_tools_start "$work/root/usr/bin" || status=1
for page in maskforge edgefill; do
  gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" | grep -q "\"$page $version\"" ||
    fail "$page.1.gz does not carry version $version"
done
exit $status
