#!/bin/sh
# Builds libpng for the Windows build from Debian's own source package, with
# the project's MinGW-w64 toolchain, against Debian's zlib for MinGW
# (libz-mingw-w64-dev): a static libpng16.a installed under PREFIX. The
# source comes through an apt configuration of this script's own, with a
# deb-src entry for the archive the machine uses, so the machine's lists are
# left as they were. Does nothing when PREFIX already holds the library.
# Usage: cmake/mingw-libpng.sh PREFIX
set -eu
prefix=$1
[ -f "$prefix/lib/libpng16.a" ] && exit 0
here=$(cd "$(dirname "$0")" && pwd)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] ||
    { echo "mingw-libpng: no zlib for MinGW (Debian: libz-mingw-w64-dev)" >&2; exit 1; }
work="$prefix.src"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
# The archive and suite the machine takes its packages from.
uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
suite=$(sed -n 's/^Suites: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
    head -n 1)
echo "deb-src ${uri:-http://deb.debian.org/debian} ${suite:-bookworm} main" >"$work/apt/sources.list"
apt_options="-o Dir::Etc::SourceList=$work/apt/sources.list -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache"
# shellcheck disable=SC2086
apt-get $apt_options update -qq
# shellcheck disable=SC2086
(cd "$work/src" && apt-get $apt_options source -qq libpng1.6 >/dev/null 2>&1)
source_dir=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
[ -n "$source_dir" ] || { echo "mingw-libpng: apt-get source libpng1.6 gave nothing" >&2; exit 1; }
cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >"$work/build.log" 2>&1 ||
    { tail -n 20 "$work/build.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" >>"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log"; exit 1; }
cmake --install "$work/build" >>"$work/build.log" 2>&1
rm -rf "$work"
echo "mingw-libpng: libpng for MinGW in $prefix"
