#!/bin/sh
# Every manual page must render without a single warning: groff at its
# strictest (-ww) and mandoc's linter. Skips (77) when neither is installed.
set -u
dir=$1
version=$2
checked=0
status=0
for page in "$dir"/maskforge.1 "$dir"/edgefill.1 "$dir"/maskforge_tools.3; do
  [ -f "$page" ] || { echo "missing manual page: $page"; status=1; continue; }
  if command -v groff >/dev/null 2>&1; then
    out=$(groff -ww -z -man "$page" 2>&1)
    if [ -n "$out" ]; then echo "groff warnings in $page:"; echo "$out"; status=1; fi
    checked=1
  fi
  if command -v mandoc >/dev/null 2>&1; then
    # -W all reports style remarks too; any line at all is a finding.
    out=$(mandoc -T lint -W all "$page" 2>&1)
    if [ -n "$out" ]; then echo "mandoc findings in $page:"; echo "$out"; status=1; fi
    checked=1
  fi
  # Every page states the version the package carries, in its footer.
  name=$(basename "$page"); section=${name##*.}; name=${name%.*}
  grep -q "^\.TH [A-Z_]* $section [0-9-]* \"$name $version\"" "$page" || { echo "$page: .TH line does not say $name $version"; status=1; }
done
if [ "$checked" -eq 0 ]; then
  echo "SKIPPED: neither groff nor mandoc is installed (scripts/setup.sh installs them)"
  exit 77
fi
exit $status
