#!/bin/sh
# Installs the build into a temporary prefix and runs the installed tool
# there, then builds the library's examples against the prefix alone.
# Usage: install_test.sh BUILD_DIR MAKE_SAMPLE
set -eu
build=$(cd "$1" && pwd)
make_sample=$2
here=$(cd "$(dirname "$0")" && pwd)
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

# The library as a user builds against it: the examples with pkg-config's
# flags alone (shared, then static) and with find_package, from the prefix
# only; each gives the finding it shows. Not in a sanitized build, whose
# library needs the sanitizer's runtime in the program.
if grep -q '^PLORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "examples: left out in a sanitized build"
    exit 0
fi
cp -r "$here/../examples" "$work/examples"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
make -s -C "$work/examples" >/dev/null
# finding NAME STATUS TEXT: the example's status and a line of its report.
finding() {
    status=0
    LD_LIBRARY_PATH="$work/prefix/lib" "$work/examples/$1" >"$work/$1.out" || status=$?
    test "$status" -eq "$2" || { echo "install_test: $1: status $status, not $2" >&2; exit 1; }
    grep -qF "$3" "$work/$1.out" || { echo "install_test: $1 does not say: $3" >&2; exit 1; }
}
# Every example's finding, as examples/findings lists them.
grep -v '^#' "$here/../examples/findings" | while IFS='	' read -r name status text; do
    finding "$name" "$status" "$text"
done
# One version: the header's, pkg-config's and the library's own.
version=$(sed -n 's/^#define PLV_VERSION "\(.*\)"$/\1/p' "$work/prefix/include/plorvane/version.h")
[ "$(pkg-config --modversion plorvane)" = "$version" ] || { echo "install_test: pkg-config's version" >&2; exit 1; }
make -s -C "$work/examples" clean
# The static library, with the libraries that pkg-config --static adds.
static="$(pkg-config --libs-only-L plorvane) -Wl,-Bstatic -lplorvane -Wl,-Bdynamic"
make -s -C "$work/examples" \
    LDLIBS="$static $(pkg-config --static --libs-only-l plorvane | sed 's/-lplorvane//')" >/dev/null
ldd "$work/examples/right_copy" | grep -q libplorvane && { echo "install_test: not static" >&2; exit 1; }
finding right_copy 0 "every crop the same"
cmake -S "$work/examples" -B "$work/examples-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/examples-build" >/dev/null
"$work/examples-build/right_copy" >/dev/null
# A project of C alone, against the static library, with find_package.
mkdir "$work/c-only"
cat >"$work/c-only/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(c_only LANGUAGES C)
find_package(plorvane $version EXACT REQUIRED)
add_executable(right_copy $work/examples/right_copy.c)
target_link_libraries(right_copy PRIVATE plorvane::plorvane_static)
EOF
cmake -S "$work/c-only" -B "$work/c-only/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/c-only/build" >/dev/null
"$work/c-only/build/right_copy" >/dev/null
if [ -x "$work/examples-build/check_with_googletest" ]; then
    "$work/examples-build/check_with_googletest" >/dev/null
fi
echo "examples: built from the installed library with pkg-config and with find_package (C++, and C alone), each gives its finding; version $version everywhere"
