#!/bin/sh
# Lints manual pages with mandoc and groff, whichever are here; any remark fails.
# Usage: man_lint.sh PAGE...
set -u
found=0
status=0
for page in "$@"; do
    if command -v mandoc >/dev/null; then
        found=1
        mandoc -T lint "$page" || status=1
    fi
    if command -v groff >/dev/null; then
        found=1
        out=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
        [ -z "$out" ] || { echo "$page: $out"; status=1; }
    fi
done
[ "$found" = 1 ] || { echo "neither mandoc nor groff found"; exit 1; }
exit $status
