#!/bin/sh
# Installs the build into a temporary prefix and runs the installed tool there.
# Usage: install_test.sh BUILD_DIR MAKE_SAMPLE
set -eu
build=$1
make_sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/plorvane"
test -f "$work/prefix/share/man/man1/plorvane.1.gz"
if [ -x "$build/companions/pmt2png" ]; then
    for program in $(cat "$build/companions.txt" | tr ';' ' '); do
        test -x "$work/prefix/bin/$program"
        test -f "$work/prefix/share/man/man1/$program.1.gz"
    done
fi

mkdir "$work/run"
"$make_sample" "$work/run/sample.DJP"
cd "$work/run"
out=$("$work/prefix/bin/plorvane" sample)
test -z "$out"
count=$(ls tst_*_*.pmt | wc -l)
test "$count" -eq 64
test "$(wc -c <tst_7_7.pmt)" -eq $((832 + 626 * 393))
echo "installed plorvane wrote $count files"
