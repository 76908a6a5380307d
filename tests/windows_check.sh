#!/bin/sh
# Runs the Windows build under Wine in a fresh Wine prefix: the cross-built test
# suite, then the tool twice in one folder, each time compared byte for byte
# with the Linux build's files, then two instances at once in one folder for a
# few rounds. Usage: windows_check.sh WINDOWS_BUILD LINUX_BUILD [ROUNDS]
set -eu
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
rounds=${3:-5}
wine=$(sed -n 's/^WINE_PROGRAM:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$wine" ] || { echo "windows_check: no Wine found (Debian: apt-get install wine64)" >&2; exit 1; }
# wine64 alone puts its server beside its loader, not on PATH.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
cleanup() { "$wineserver" -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

echo "== the test suite under Wine"
if ! ctest --test-dir "$win" -V >"$work/ctest.log" 2>&1; then
    cat "$work/ctest.log"
    exit 1
fi
grep -E '\[  (PASSED|SKIPPED|FAILED) +\] [0-9]+ test|^ *[0-9]+: \[  SKIPPED \] [^ ]+ \(' "$work/ctest.log" || true
tail -n 3 "$work/ctest.log"

# same_as_linux WHAT: every crop in windows/ is the Linux build's, byte for byte.
same_as_linux() {
    for f in "$work"/linux/tst_*_*.pmt; do
        cmp -s "$f" "$work/windows/${f##*/}" || { echo "$1: ${f##*/} differs" >&2; exit 1; }
    done
}

echo "== two runs in one folder, compared with the Linux build"
mkdir "$work/linux" "$work/windows"
"$linux/make_sample" "$work/sample.DJP"
(cd "$work/linux" && "$linux/plorvane" ../sample)
for run in 1 2; do
    (cd "$work/windows" && "$wine" "$win/plorvane.exe" ../sample)
    same_as_linux "run $run"
    [ "$(ls -A "$work/windows" | wc -l)" -eq 64 ] || { echo "run $run: not 64 files" >&2; exit 1; }
    echo "run $run: 64 files, the same bytes as on Linux"
done

echo "== two instances at once in one folder, $rounds rounds"
for round in $(seq "$rounds"); do
    (cd "$work/windows" && "$wine" "$win/plorvane.exe" ../sample) >"$work/a.out" 2>&1 & a=$!
    (cd "$work/windows" && "$wine" "$win/plorvane.exe" ../sample) >"$work/b.out" 2>&1 & b=$!
    wait $a || { cat "$work/a.out"; echo "round $round: first run failed" >&2; exit 1; }
    wait $b || { cat "$work/b.out"; echo "round $round: second run failed" >&2; exit 1; }
    [ ! -s "$work/a.out" ] && [ ! -s "$work/b.out" ] || { echo "round $round: output" >&2; exit 1; }
    same_as_linux "round $round"
done
echo "$rounds rounds: both runs succeeded every time, only whole crops"
"$wineserver" -w
