#!/bin/sh
# Runs the Windows build under Wine in a fresh Wine prefix: the cross-built test
# suite, then the tool twice in one folder, each time compared byte for byte
# with the Linux build's files, then (where the companions are built) the
# workflow route, each step compared with the Linux build's, then two
# instances at once in one folder for a few rounds, then Ctrl-C typed at a
# console, as a user would: plorvane.exe, then pmtcrops.exe, runs in a
# terminal (a tmux session), and Ctrl-C is sent once a given number of crops
# stand, from 1 to 63 over the rounds. After each of those there must be no
# temporary file, every crop present must be the Linux build's, and the status
# must be the one an interrupted program gets there (3), or 0 for a run that
# ended first; a run that does not end is told from a slow one. Usage:
#   windows_check.sh WINDOWS_BUILD LINUX_BUILD [ROUNDS [CTRL_C_ROUNDS [COMPANION_ROUNDS]]]
#                                                        (5, 40, 20)
set -eu
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
rounds=${3:-5}
ctrl_c_rounds=${4:-40}
companion_ctrl_c_rounds=${5:-20}
wine=$(sed -n 's/^WINE_PROGRAM:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$wine" ] || { echo "windows_check: no Wine found (Debian: apt-get install wine64)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "windows_check: no tmux (Debian: apt-get install tmux)" >&2; exit 1; }
# wine64 alone puts its server beside its loader, not on PATH.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
session=plorvane-check-$$
cleanup() {
    tmux kill-session -t "$session" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# One Wine server for the whole check, kept running until its end, with the
# prefix and its services made first, away from any pipe that a test or a
# command substitution waits on: programs started at once then never race a
# server that is starting or stopping (which failed one of two runs now and
# then, without a word).
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot -i </dev/null >/dev/null 2>&1 || true

echo "== the test suite under Wine"
if ! ctest --test-dir "$win" -V >"$work/ctest.log" 2>&1; then
    cat "$work/ctest.log"
    exit 1
fi
grep -E '\[  (PASSED|SKIPPED|FAILED) +\] [0-9]+ test|^ *[0-9]+: \[  SKIPPED \] [^ ]+ \(' "$work/ctest.log" || true
tail -n 3 "$work/ctest.log"

echo "== the library in the zip, linked as its README.txt says"
# The zip made and unpacked. A C program built with MinGW-w64 against it,
# with pkg-config's flags and with a CMake project of C alone:
# it needs no DLL beyond the system's, and under Wine an aligned load on rows
# that are not 16-aligned comes out as a fault, the process living on.
(cd "$win" && cpack -G ZIP >/dev/null)
# The zip of this build's version (a build folder may hold older ones).
zipfile="$win/plorvane-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")-win64.zip"
python3 -m zipfile -e "$zipfile" "$work/unzipped"
mv "$work/unzipped"/plorvane-*-win64 "$work/zip"
here=$(cd "$(dirname "$0")" && pwd)
cc_win=$(sed -n 's/^CMAKE_C_COMPILER:FILEPATH=//p' "$win/CMakeCache.txt")
[ -n "$cc_win" ] || cc_win=x86_64-w64-mingw32-gcc-posix
objdump_win=${cc_win%gcc*}objdump
[ -x "$(command -v "$objdump_win" || true)" ] || objdump_win=x86_64-w64-mingw32-objdump
mkdir "$work/consumer"
# Every example, with the finding examples/findings gives it.
grep -v '^#' "$here/../examples/findings" >"$work/findings"
while IFS='	' read -r example expected text; do
    # shellcheck disable=SC2046
    "$cc_win" -std=c99 -Wall -Wextra -o "$work/consumer/$example.exe" "$here/../examples/$example.c" \
        $(PKG_CONFIG_LIBDIR="$work/zip/lib/pkgconfig" pkg-config --cflags --libs plorvane)
    dlls=$("$objdump_win" -p "$work/consumer/$example.exe" | sed -n 's/^.*DLL Name: //p' | tr 'A-Z' 'a-z' |
        sort -u | tr '\n' ' ')
    case "$dlls" in
    "kernel32.dll msvcrt.dll " | "kernel32.dll msvcrt.dll user32.dll ") ;;
    *) echo "consumer: $example.exe needs $dlls" >&2; exit 1 ;;
    esac
    status=0
    "$wine" "$work/consumer/$example.exe" >"$work/consumer/$example.out" </dev/null || status=$?
    tr -d '\r' <"$work/consumer/$example.out" >"$work/consumer/$example.txt"
    [ "$status" -eq "$expected" ] ||
        { cat "$work/consumer/$example.txt"; echo "consumer: $example's status $status, not $expected" >&2; exit 1; }
    grep -qF "$text" "$work/consumer/$example.txt" ||
        { cat "$work/consumer/$example.txt"; echo "consumer: $example does not say: $text" >&2; exit 1; }
done <"$work/findings"
echo "the examples: $(wc -l <"$work/findings") built from the zip, each with its finding"
grep -q 'an aligned access at an address that is not aligned' "$work/consumer/aligned_load.txt" &&
    grep -q '^rule: width % 16 != 0; 63 fault, 1 same$' "$work/consumer/aligned_load.txt" ||
    { cat "$work/consumer/aligned_load.txt"; echo "consumer: aligned_load's faults not found" >&2; exit 1; }
mkdir "$work/consumer/c-only"
cat >"$work/consumer/c-only/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(c_only LANGUAGES C)
find_package(plorvane 1.0 REQUIRED)
add_executable(aligned_load "$here/../examples/aligned_load.c")
target_link_libraries(aligned_load PRIVATE plorvane::plorvane)
EOF
cmake -S "$work/consumer/c-only" -B "$work/consumer/c-only/build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-w64-x86_64.cmake" \
    -Dplorvane_DIR="$work/zip/lib/cmake/plorvane" >/dev/null
cmake --build "$work/consumer/c-only/build" >/dev/null
status=0
"$wine" "$work/consumer/c-only/build/aligned_load.exe" >/dev/null || status=$?
[ "$status" -eq 1 ] || { echo "consumer: the CMake project's aligned_load: status $status" >&2; exit 1; }
echo "consumer: C programs against the zip's library (pkg-config, CMake with C alone) need no DLL" \
    "beyond the system's; an aligned load on rows not 16-aligned is 63 faults, the process lives"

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

if [ -x "$win/companions/pmtcmp.exe" ]; then
    echo "== the companions' workflow, compared with the Linux build"
    c="$win/companions" l="$linux/companions"
    mkdir "$work/route" "$work/route/win" "$work/route/lin"
    cd "$work/route"
    "$wine" "$c/pmtsample.exe" win.DJP && cmp -s win.DJP ../sample.DJP ||
        { echo "route: pmtsample's sample differs" >&2; exit 1; }
    "$l/pmt2png" ../sample.DJP sample.png
    "$wine" "$c/png2djp.exe" sample.png win/in.DJP
    "$l/png2djp" sample.png lin/in.DJP
    cmp win/in.DJP lin/in.DJP || { echo "route: png2djp differs" >&2; exit 1; }
    for set in "" "--png --left 0-3 --right 0-3"; do
        # shellcheck disable=SC2086
        (cd win && "$wine" "$c/pmtcrops.exe" $set in.DJP)
        # shellcheck disable=SC2086
        (cd lin && "$l/pmtcrops" $set in.DJP)
    done
    for f in lin/tst_*; do
        cmp -s "$f" "win/${f#lin/}" || { echo "route: pmtcrops's ${f#lin/} differs" >&2; exit 1; }
    done
    "$wine" "$c/pmt2png.exe" win/tst_7_7.pmt win.png
    "$l/pmt2png" lin/tst_7_7.pmt lin.png
    cmp win.png lin.png || { echo "route: pmt2png differs" >&2; exit 1; }
    mkdir ref same spoiled
    cp lin/tst_*.pmt ref/
    cp lin/tst_*.pmt same/
    cp lin/tst_*.pmt spoiled/
    printf '\001' | dd of=spoiled/tst_3_4.pmt bs=1 seek=900 conv=notrunc 2>/dev/null
    for actual in same spoiled; do
        w=0 x=0
        "$wine" "$c/pmtcmp.exe" ref "$actual" >w.out 2>w.err || w=$?
        "$l/pmtcmp" ref "$actual" >l.out 2>l.err || x=$?
        [ "$w" -eq "$x" ] || { echo "route: pmtcmp's status $w on Windows, $x on Linux" >&2; exit 1; }
        tr -d '\r' <w.out | cmp -s - l.out || { echo "route: pmtcmp's report differs" >&2; exit 1; }
        tr -d '\r' <w.err | cmp -s - l.err || { echo "route: pmtcmp's messages differ" >&2; exit 1; }
        grep -q "$(printf '\r')" w.out || [ ! -s w.out ] || { echo "route: no CR LF on Windows" >&2; exit 1; }
        echo "route: pmtcmp ref $actual: status $w on both, the same report (CR LF aside)"
    done
    # A report folder is held for one run at a time: two at once, one refused
    # and the folder whole; then a run takes it again, the hold gone. A folder
    # of its own each round, so that nothing a round's runs leave (Wine may
    # still be closing their files) meets the next; a failure shows both
    # runs' statuses, messages and what the folder holds.
    refused=0
    for round in 1 2 3; do
        rep=rep$round
        a=0 b=0
        "$wine" "$c/pmtcmp.exe" -s --html $rep ref spoiled 2>a.err & first=$!
        "$wine" "$c/pmtcmp.exe" -s --html $rep ref spoiled 2>b.err || b=$?
        wait "$first" || a=$?
        for s_err in "$a:a.err" "$b:b.err"; do
            case ${s_err%%:*} in
            1) ;;
            2) grep -q 'another pmtcmp is writing a report into it' "${s_err#*:}" ||
                   { cat "${s_err#*:}"; echo "route: --html: trouble, not a refusal" >&2; exit 1; }
               refused=$((refused + 1)) ;;
            *) echo "route: --html: status ${s_err%%:*}" >&2; exit 1 ;;
            esac
        done
        [ -f $rep/index.html ] && [ -f $rep/view-0001.png ] ||
            { ls -a $rep; cat a.err b.err; echo "route: --html: not whole (statuses $a, $b)" >&2; exit 1; }
    done
    again=0
    "$wine" "$c/pmtcmp.exe" -s --html $rep ref spoiled 2>again.err || again=$?
    [ "$again" -eq 1 ] || { cat again.err; echo "route: --html: the folder not taken again" >&2; exit 1; }
    [ ! -e $rep/.pmtcmp-lock ] || { echo "route: --html: the hold left behind" >&2; exit 1; }
    echo "route: pmtcmp --html: two runs at once into one folder, $refused of 3 rounds refused one," \
        "the folder whole, taken again after"
    cd "$work"
    echo "route: pmtsample, png2djp, pmtcrops (a PMT and a PNG set), pmt2png: the same bytes as on Linux"
fi

echo "== two instances at once in one folder, $rounds rounds"
for round in $(seq "$rounds"); do
    (cd "$work/windows" && "$wine" "$win/plorvane.exe" ../sample) >"$work/a.out" 2>&1 & a=$!
    (cd "$work/windows" && "$wine" "$win/plorvane.exe" ../sample) >"$work/b.out" 2>&1 & b=$!
    status=0
    wait $a || status=$?
    [ "$status" -eq 0 ] || { cat "$work/a.out"; echo "round $round: first run failed ($status)" >&2; exit 1; }
    wait $b || status=$?
    [ "$status" -eq 0 ] || { cat "$work/b.out"; echo "round $round: second run failed ($status)" >&2; exit 1; }
    [ ! -s "$work/a.out" ] && [ ! -s "$work/b.out" ] || { echo "round $round: output" >&2; exit 1; }
    same_as_linux "round $round"
done
echo "$rounds rounds: both runs succeeded every time, only whole crops"
tmux new-session -d -s "$session" -x 200 -y 50 sh
# wait_for SECONDS CONDITION: polls the shell condition every 5 ms.
wait_for() {
    tries=$(($1 * 200))
    while ! eval "$2"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.005
    done
}
crops() { ls "$work/run" | grep -c '^tst_' || true; }

# ctrl_c PROGRAM ROUNDS: PROGRAM.exe, which writes the tool's 64 crops of the
# sample, typed at a console and interrupted by Ctrl-C once a given number of
# crops stand, from 1 to 63 over the rounds. None may hang or leave a
# temporary file (.PROGRAM-*) or a torn crop.
ctrl_c() {
    program=$1 ctrl_c_rounds=$2
    case $program in
    plorvane) exe="$win/plorvane.exe" input=../sample ;;
    *) exe="$win/companions/$program.exe" input=../sample.DJP ;;
    esac
    echo "== Ctrl-C at a console, $program, $ctrl_c_rounds rounds"
    interrupted=0 finished=0 left=0 torn=0
    for round in $(seq "$ctrl_c_rounds"); do
        rm -rf "$work/run" "$work/status"
        mkdir "$work/run"
        target=$((1 + (round - 1) * 62 / (ctrl_c_rounds > 1 ? ctrl_c_rounds - 1 : 1)))
        tmux send-keys -t "$session" \
            "cd '$work/run' && '$wine' '$exe' $input; echo \$? >'$work/status'" Enter
        wait_for 30 '[ "$(crops)" -ge "$target" ] || [ -f "$work/status" ]' ||
            { echo "round $round: no crop after 30 s" >&2; exit 1; }
        tmux send-keys -t "$session" C-c
        # A slow run still makes crops or uses time; a hung one does neither.
        if ! wait_for 30 '[ -s "$work/status" ]'; then
            before=$(crops)
            wait_for 30 '[ -s "$work/status" ]' || {
                echo "round $round: the run did not end in 60 s; it hung" \
                    "($before crops, then $(crops))" >&2
                exit 1
            }
            echo "round $round: a slow end, not a hang ($before crops, then $(crops))"
        fi
        status=$(cat "$work/status")
        for f in "$work/run/.$program"-*; do
            [ -e "$f" ] || continue
            echo "round $round: left $(basename "$f") ($(wc -c <"$f") bytes)"
            left=$((left + 1))
        done
        for f in "$work"/run/tst_*_*.pmt; do
            cmp -s "$f" "$work/linux/${f##*/}" || { echo "round $round: ${f##*/} is torn"; torn=$((torn + 1)); }
        done
        case $status in
        3) interrupted=$((interrupted + 1)) ;;
        0) [ "$(crops)" -eq 64 ] || { echo "round $round: status 0 with $(crops) crops" >&2; exit 1; }
           finished=$((finished + 1)) ;;
        *) echo "round $round: status $status" >&2; exit 1 ;;
        esac
    done
    echo "$ctrl_c_rounds rounds of Ctrl-C under Wine, $program: $interrupted interrupted (status 3)," \
        "$finished finished first, $left temporary files left, $torn torn crops"
    [ "$left" -eq 0 ] && [ "$torn" -eq 0 ] || { echo "windows_check: files left behind" >&2; exit 1; }
    [ "$interrupted" -ge $((ctrl_c_rounds / 2)) ] ||
        { echo "windows_check: too few rounds were interrupted" >&2; exit 1; }
}

ctrl_c plorvane "$ctrl_c_rounds"
[ ! -x "$win/companions/pmtcrops.exe" ] || ctrl_c pmtcrops "$companion_ctrl_c_rounds"
# Wine's processes end with its server; a server that lingers (its device
# services kept alive, seen on a loaded machine) is stopped after a minute.
timeout 60 "$wineserver" -w || "$wineserver" -k 2>/dev/null || true
