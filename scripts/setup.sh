#!/usr/bin/env bash
# Installs what building and testing need, and only what is missing, so it is
# safe to run before every build. Debian packages come from apt (as root), the
# miniz sources from the npm registry through the committed lock file.
#   scripts/setup.sh           everything the tests, benchmarks and fuzzing use
#   scripts/setup.sh --tools   only what building the two tools needs (the tools preset)
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
--tools)
  packages=(cmake ninja-build g++ libstb-dev libqoi-dev) ;;
"")
  packages=(cmake make g++ clang libclang-rt-14-dev libstb-dev libqoi-dev libgtest-dev libbenchmark-dev
            groff-base mandoc man-db dpkg-dev file lintian git python3 python3-mpmath python3-numpy python3-setuptools python3-wheel python3-pip python3-venv pkg-config ninja-build parallel valgrind
            libjpeg-turbo-progs g++-mingw-w64-x86-64-posix wine64 g++-aarch64-linux-gnu qemu-user) ;;
*)
  echo "Usage: scripts/setup.sh [--tools]" >&2; exit 2 ;;
esac
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The lock file is the one place that names the miniz version.
version_of() { node -p "try { require('./$1')$2 } catch (e) { '' }"; }
locked="$(version_of package-lock.json ".packages['node_modules/miniz.c'].version")"
present="$(version_of node_modules/miniz.c/package.json .version)"
if [ ! -f node_modules/miniz.c/miniz.c ] || [ "$present" != "$locked" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
