#!/bin/sh
# Runs the README's worked example (the block after <!-- check-your-code -->)
# as written, from a stand-in for the project's folder whose build/ is this
# build, and checks what it prints against the README's shown output (where
# "..." stands for any lines) and against the table the fault must give: X
# exactly where the crop's width, 640 - m - k, is odd.
# Usage: readme_example.sh README BUILD_DIR
set -u
readme=$1
build=$(cd "$2" && pwd)
for tool in pngtopnm pamfile pamcut pnmpad pnmtopng; do
    command -v $tool >/dev/null || { echo "skipped: no $tool (Debian: netpbm)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "readme_example: $*" >&2; exit 1; }

block() {  # the fenced block after the marker $1
    awk -v marker="<!-- $1 -->" '
        $0 == marker { inside = 1; next }
        inside && /^<!-- end -->$/ { exit }
        inside && !/^```/ { print }' "$readme"
}
block check-your-code >"$work/example.sh"
block check-your-code-output >"$work/shown"
[ -s "$work/example.sh" ] && [ -s "$work/shown" ] || fail "no example in $readme"

mkdir "$work/project" "$work/tmp"
ln -s "$build" "$work/project/build"
status=0
(cd "$work/project" && TMPDIR="$work/tmp" sh "$work/example.sh") >"$work/out" 2>"$work/err" ||
    status=$?
[ "$status" -eq 1 ] || { cat "$work/err"; fail "status $status, not 1"; }
[ -s "$work/err" ] && { cat "$work/err"; fail "it wrote on standard error"; }

# The shown output: the lines before "..." start it, the lines after end it.
sed '/^\.\.\.$/,$d' "$work/shown" >"$work/shown_head"
sed '1,/^\.\.\.$/d' "$work/shown" >"$work/shown_tail"
head -n "$(wc -l <"$work/shown_head")" "$work/out" | diff "$work/shown_head" - ||
    fail "its first lines are not the README's"
tail -n "$(wc -l <"$work/shown_tail")" "$work/out" | diff "$work/shown_tail" - ||
    fail "its last lines are not the README's"

# The table, worked out here from the widths the fault breaks.
{
    echo ' k\m  0 1 2 3 4 5 6 7'
    for k in 0 1 2 3 4 5 6 7; do
        printf '   %d ' $k
        for m in 0 1 2 3 4 5 6 7; do
            if [ $(((640 - m - k) % 2)) -eq 1 ]; then printf ' X'; else printf ' .'; fi
        done
        echo
    done
} >"$work/table"
grep -A8 '^ k\\m' "$work/out" | diff "$work/table" - || fail "the table is not the fault's"
[ "$(grep -c 'pixels differ' "$work/out")" -eq 32 ] || fail "not 32 reports"
echo "the README's example gives the table of the crops it breaks"
