#!/bin/sh
# Every script the README or a manual tells a person to run (a path under
# tests/, bench/, fuzz/, cmake/ or .ci/ that is a script in git) carries its
# run bit in git, so that the command works as pasted from a fresh clone.
# Usage: run_bits.sh SOURCE_DIR (status 77 outside a git checkout)
set -u
cd "$1" || exit 1
git rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: not a git checkout"; exit 77; }
status=0
count=0
for path in $(grep -ohE '(^|[^A-Za-z0-9_/.-])(tests|bench|fuzz|cmake|\.ci)/[A-Za-z0-9_.-]+' \
    README.md doc/*.md doc/*.in | sed 's/^[^A-Za-z.]*//' | sort -u); do
    mode=$(git ls-files -s -- "$path" | cut -d' ' -f1)
    [ -n "$mode" ] || continue  # a folder, or a file the build makes
    head -c 2 "$path" | grep -q '^#!' || continue  # not a script
    count=$((count + 1))
    [ "$mode" = 100755 ] || { echo "run_bits: $path is stored without its run bit" >&2; status=1; }
done
echo "run_bits: $count scripts named in the README and manuals, checked"
exit $status
