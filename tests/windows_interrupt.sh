#!/bin/sh
# Ctrl-C under Wine, typed at a console as a user would: plorvane.exe runs in a
# terminal (a tmux session), and Ctrl-C is sent once a given number of crops
# stand, from 1 to 63 over the rounds. After each round there must be no
# temporary file, every crop present must be whole (the Linux build's bytes),
# and the status must be the one an interrupted program gets there (3), or 0
# for a run that ended first. Usage:
#   windows_interrupt.sh WINDOWS_BUILD LINUX_BUILD [ROUNDS]   (default 40)
set -eu
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
rounds=${3:-40}
wine=$(sed -n 's/^WINE_PROGRAM:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$wine" ] || { echo "windows_interrupt: no Wine found" >&2; exit 1; }
command -v tmux >/dev/null || { echo "windows_interrupt: no tmux (Debian: tmux)" >&2; exit 1; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
work=$(mktemp -d)
session=plorvane-interrupt-$$
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
cleanup() {
    tmux kill-session -t "$session" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "windows_interrupt: $*" >&2; exit 1; }

mkdir "$work/linux"
"$linux/make_sample" "$work/sample.DJP"
(cd "$work/linux" && "$linux/plorvane" ../sample)
mkdir "$work/first"
(cd "$work/first" && "$wine" "$win/plorvane.exe" ../sample) >/dev/null 2>&1  # makes the prefix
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

interrupted=0 finished=0 left=0 torn=0
round=1
while [ "$round" -le "$rounds" ]; do
    rm -rf "$work/run" "$work/status"
    mkdir "$work/run"
    target=$((1 + (round - 1) * 62 / (rounds > 1 ? rounds - 1 : 1)))
    tmux send-keys -t "$session" \
        "cd '$work/run' && '$wine' '$win/plorvane.exe' ../sample; echo \$? >'$work/status'" Enter
    wait_for 30 '[ "$(crops)" -ge "$target" ] || [ -f "$work/status" ]' ||
        fail "round $round: no crop after 30 s"
    tmux send-keys -t "$session" C-c
    wait_for 30 '[ -s "$work/status" ]' || fail "round $round: the run did not end"
    status=$(cat "$work/status")
    for f in "$work"/run/.plorvane-*; do
        [ -e "$f" ] || continue
        echo "round $round: left $(basename "$f") ($(wc -c <"$f") bytes)"
        left=$((left + 1))
    done
    for f in "$work"/run/tst_*_*.pmt; do
        cmp -s "$f" "$work/linux/${f##*/}" || { echo "round $round: ${f##*/} is torn"; torn=$((torn + 1)); }
    done
    case $status in
    3) interrupted=$((interrupted + 1)) ;;
    0) [ "$(crops)" -eq 64 ] || fail "round $round: status 0 with $(crops) crops"
       finished=$((finished + 1)) ;;
    *) fail "round $round: status $status" ;;
    esac
    round=$((round + 1))
done
echo "$rounds rounds of Ctrl-C under Wine: $interrupted interrupted (status 3)," \
    "$finished finished first, $left temporary files left, $torn torn crops"
[ "$left" -eq 0 ] && [ "$torn" -eq 0 ] || fail "files left behind"
[ "$interrupted" -ge $((rounds / 2)) ] || fail "too few rounds were interrupted"
