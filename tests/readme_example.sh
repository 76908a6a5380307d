#!/bin/sh
# Runs the README's worked examples (each block after <!-- example-NAME -->) as
# written, from a stand-in for the project's folder whose build/ is this build,
# and checks what each prints against the README's shown output (the block
# after <!-- example-NAME-output -->, where "..." stands for any lines). The
# pmtcmp example must also give the table its fault calls for: X exactly where
# the crop's width, 640 - m - k, is odd.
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

# run_example NAME STATUS: runs example NAME, which must end with STATUS and
# print what the README shows; its output is left in $work/NAME.out.
run_example() {
    name=$1
    block "example-$name" >"$work/$name.sh"
    block "example-$name-output" >"$work/$name.shown"
    [ -s "$work/$name.sh" ] && [ -s "$work/$name.shown" ] || fail "no example $name in $readme"
    rm -rf "$work/project" "$work/tmp"
    mkdir "$work/project" "$work/tmp"
    ln -s "$build" "$work/project/build"
    status=0
    (cd "$work/project" && TMPDIR="$work/tmp" sh "$work/$name.sh") >"$work/$name.out" \
        2>"$work/$name.err" || status=$?
    [ "$status" -eq "$2" ] || { cat "$work/$name.err"; fail "$name: status $status, not $2"; }
    [ -s "$work/$name.err" ] && { cat "$work/$name.err"; fail "$name wrote on standard error"; }
    # The lines before "..." start the output, the lines after end it.
    sed '/^\.\.\.$/,$d' "$work/$name.shown" >"$work/head"
    head -n "$(wc -l <"$work/head")" "$work/$name.out" | diff "$work/head" - ||
        fail "$name: its first lines are not the README's"
    if grep -q '^\.\.\.$' "$work/$name.shown"; then
        sed '1,/^\.\.\.$/d' "$work/$name.shown" >"$work/tail"
        tail -n "$(wc -l <"$work/tail")" "$work/$name.out" | diff "$work/tail" - ||
            fail "$name: its last lines are not the README's"
    else
        diff "$work/$name.shown" "$work/$name.out" || fail "$name: its output is not the README's"
    fi
    echo "example $name: as the README shows"
}

run_example check 1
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
grep -A8 '^ k\\m' "$work/check.out" | diff "$work/table" - || fail "the table is not the fault's"
[ "$(grep -c 'pixels differ' "$work/check.out")" -eq 32 ] || fail "not 32 reports"
echo "example check: its table is that of the crops its converter breaks"

run_example wider 0
run_example report 0
run_example moved-row 0
# The library of a sanitized build needs the sanitizer's runtime in the
# program, which a plain cc line does not link.
if grep -q '^PLORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "example inprocess: left out in a sanitized build"
else
    run_example inprocess 0
fi
