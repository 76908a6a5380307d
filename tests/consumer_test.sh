#!/bin/sh
# Takes plorvane into another project as C and C++ projects take libraries:
# tests/consumer by add_subdirectory of this source tree, and by FetchContent
# from a clone of its repository at HEAD; each builds, links
# plorvane::plorvane (C) and plorvane::plorvane_static (C++), runs, and builds
# nothing of plorvane's but the library. Status 77 (skipped) for the
# FetchContent half where the tree is no git checkout.
# Usage: consumer_test.sh SOURCE_DIR WORK_DIR
set -eu
source=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

# Configures, builds and runs the consumer in build dir $1 with options $2...
consume() {
    dir=$1
    shift
    cmake -S "$source/tests/consumer" -B "$dir" "$@" >"$dir.log" 2>&1 ||
        { cat "$dir.log"; echo "consumer_test: configure failed ($*)"; exit 1; }
    cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; echo "consumer_test: build failed ($*)"; exit 1; }
    "$dir/consumer_c" >"$dir.c.out" || { cat "$dir.c.out"; echo "consumer_test: C check failed"; exit 1; }
    grep -qx "every crop the same, nothing outside them touched" "$dir.c.out" ||
        { cat "$dir.c.out"; exit 1; }
    "$dir/consumer_cpp" || { echo "consumer_test: C++ check failed"; exit 1; }
    # The library alone: no tool, no companion, no test of plorvane's.
    for program in plorvane make_sample pmtcmp pmtcrops library_tests; do
        if cmake --build "$dir" --target help | grep -qx "\.\.\. $program"; then
            echo "consumer_test: $program was built with the library ($*)"
            exit 1
        fi
    done
}

consume "$work/subdirectory" -DPLORVANE_SOURCE="$source"
echo "consumer_test: add_subdirectory: built, linked and passed"

if ! git -c safe.directory="*" -C "$source" rev-parse HEAD >/dev/null 2>&1; then
    echo "consumer_test: not a git checkout: FetchContent left out"
    exit 77
fi
git -c safe.directory="*" clone -q "$source" "$work/clone"
consume "$work/fetched" -DPLORVANE_GIT="$work/clone" -DPLORVANE_TAG="$(git -C "$work/clone" rev-parse HEAD)"
echo "consumer_test: FetchContent: built, linked and passed"
