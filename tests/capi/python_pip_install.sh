#!/usr/bin/env bash
# pip installs the Python module from a copy of the source tree, offline, with
# Debian's setuptools and wheel (--no-build-isolation --no-index), into a
# virtual environment that sees Debian's numpy; the module then finds the
# library it carries, with no path set, and passes its tests against the tools.
#   python_pip_install.sh SOURCE_DIR PYTHON MASKFORGE EDGEFILL
# Skips (77) without numpy, pip, venv, setuptools or wheel.
set -uo pipefail
source=$(realpath "$1")
python=$2
maskforge=$3
edgefill=$4
for module in numpy pip venv setuptools wheel; do
  "$python" -c "import $module" 2>/dev/null ||
    { echo "SKIPPED: the Python module $module is missing (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The files git holds (new ones too), and miniz from node_modules: nothing of
# the source tree's own build folders.
mkdir "$work/src"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  tar -C "$source" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/src" -xf -
mkdir -p "$work/src/node_modules" && cp -r "$source/node_modules/miniz.c" "$work/src/node_modules/"

"$python" -m venv --system-site-packages "$work/venv" || exit 1
if ! "$work/venv/bin/python" -m pip install --no-build-isolation --no-index "$work/src/python" >"$work/pip.log" 2>&1; then
  echo "FAIL: pip install"; tail -n 40 "$work/pip.log"; exit 1
fi
site=$("$work/venv/bin/python" -c "import maskforge_tools, os; print(os.path.dirname(maskforge_tools.__file__))")
case $site in "$work/venv"/*) ;; *) echo "FAIL: maskforge_tools imported from $site, not the environment"; exit 1 ;; esac
[ -f "$site/libmaskforge_tools.so.1" ] || { echo "FAIL: the installed package holds no library: $(ls "$site")"; exit 1; }
cd "$work" && env -u PYTHONPATH -u LD_LIBRARY_PATH "$work/venv/bin/python" \
  "$source/tests/capi/python_module_test.py" "$maskforge" "$edgefill"
