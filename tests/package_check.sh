#!/bin/sh
# Checks the Debian packages that `make package` made (plorvane, libplorvaneN
# named by the library's ABI, and libplorvane-dev): their fields and file lists, lintian's verdict (and no
# hardening tag, pedantic), hardening-check on every binary and on the shared
# library (PIE, stack protector, fortified functions, RELRO, immediate
# binding; stack clash protection and control-flow integrity as Debian's own
# binaries have them, which is not found), the unpacked programs run on the
# sample picture, and a program built against the unpacked library with
# pkg-config's flags alone. It never installs a package.
# Usage: package_check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
abi=$(sed -n 's/^set(PLORVANE_ABI \([0-9]*\))$/\1/p' "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/CMakeLists.txt")
[ -n "$abi" ] || { echo "package_check: no PLORVANE_ABI in CMakeLists.txt" >&2; exit 1; }
libname=libplorvane$abi
deb="$build/plorvane_${version}_amd64.deb"
[ -f "$deb" ] || { echo "package_check: no $deb" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_check: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = plorvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
case "$depends" in *libc6*libpng16-16* | *libpng16-16*libc6*) ;; *) fail "Depends is $depends" ;; esac
[ "$(field Description | wc -l)" -gt 2 ] || fail "no extended Description"
echo "fields: Package plorvane, Version $version, Depends $depends"

programs="plorvane $(tr ';' ' ' <"$build/companions.txt")"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/files"
{
    for program in $programs; do
        echo "./usr/bin/$program"
        echo "./usr/share/man/man1/$program.1.gz"
    done
    echo ./usr/share/doc/plorvane/changelog.gz
    echo ./usr/share/doc/plorvane/copyright
} | sort >"$work/expected"
diff "$work/expected" "$work/files" || fail "the file list differs"
echo "files: $(wc -l <"$work/files") as expected"

# The library's folder: Debian's multiarch one.
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib="$build/${libname}_${version}_amd64.deb"
dev="$build/libplorvane-dev_${version}_amd64.deb"
[ -f "$lib" ] && [ -f "$dev" ] || fail "no $lib or $dev"
[ "$(dpkg-deb -f "$lib" Section)" = libs ] || fail "$libname's Section"
[ "$(dpkg-deb -f "$dev" Section)" = libdevel ] || fail "libplorvane-dev's Section"
[ "$(dpkg-deb -f "$dev" Depends)" = "$libname (= $version)" ] || fail "libplorvane-dev's Depends"
dpkg-deb --ctrl-tarfile "$lib" | tar t | grep -q '^./shlibs$' || fail "$libname has no shlibs"
list() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sort; }
{
    printf '%s\n' "./$libdir/libplorvane.so.$abi" "./$libdir/libplorvane.so.$version" \
        "./usr/share/doc/$libname/changelog.gz" "./usr/share/doc/$libname/copyright" |
        sort >"$work/lib-expected"
}
list "$lib" | diff "$work/lib-expected" - || fail "$libname's file list differs"
for file in ./usr/include/plorvane/check.h ./usr/include/plorvane/check.hpp \
    ./usr/include/plorvane/result.h ./usr/include/plorvane/version.h "./$libdir/libplorvane.a" "./$libdir/libplorvane.so" \
    "./$libdir/pkgconfig/plorvane.pc" "./$libdir/cmake/plorvane/plorvane-config.cmake" \
    ./usr/share/man/man3/plorvane-check.3.gz ./usr/share/doc/libplorvane-dev/copyright; do
    list "$dev" | grep -qx "$file" || fail "libplorvane-dev lacks $file"
done
echo "library packages: $libname (the shared library, with shlibs), libplorvane-dev (headers, static library, pkg-config, CMake, manual)"

if command -v lintian >/dev/null; then
    for package in "$deb" "$lib" "$dev"; do
        status=0
        lintian --fail-on error,warning "$package" >"$work/lintian" 2>&1 || status=$?
        grep -v 'running with root privileges' "$work/lintian" || true
        [ "$status" -eq 0 ] || fail "lintian reports errors or warnings for $package"
        lintian -I --pedantic "$package" >"$work/lintian-pedantic" 2>&1 || true
        ! grep 'hardening' "$work/lintian-pedantic" || fail "lintian reports a hardening tag"
    done
    echo "lintian: no error, no warning, no hardening tag (-I --pedantic), for all three"
fi

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$lib" "$work/root"
dpkg-deb -x "$dev" "$work/root"
if command -v hardening-check >/dev/null; then
    hardening-check --nocfprotection "$work/root/$libdir/libplorvane.so.$abi" ||
        fail "libplorvane.so.$abi lacks a hardening feature"
fi
# The static library without debug information, as dh_strip leaves it.
! objdump -h "$work/root/$libdir/libplorvane.a" | grep -q '\.debug_' ||
    fail "libplorvane.a keeps its debug information"
echo "libplorvane-dev: $(wc -c <"$dev") bytes, its static library without debug information"
# One version everywhere: the header's, pkg-config's, the CMake package's, the packages'.
grep -q "^#define PLV_VERSION \"$version\"" "$work/root/usr/include/plorvane/version.h" ||
    fail "version.h does not say $version"
[ "$(PKG_CONFIG_PATH="$work/root/$libdir/pkgconfig" pkg-config --modversion plorvane)" = "$version" ] ||
    fail "pkg-config's version is not $version"
grep -q "PACKAGE_VERSION \"$version\"" "$work/root/$libdir/cmake/plorvane/plorvane-config-version.cmake" ||
    fail "the CMake package's version is not $version"
echo "version $version: the header's, pkg-config's, the CMake package's and the packages'"
for program in $programs; do
    file "$work/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
    if command -v hardening-check >/dev/null; then
        hardening-check --nocfprotection "$work/root/usr/bin/$program" ||
            fail "$program lacks a hardening feature"
    fi
done
command -v hardening-check >/dev/null && echo "hardening-check: every binary hardened"
mkdir "$work/run"
"$work/root/usr/bin/pmtsample" "$work/run/sample.DJP"
(cd "$work/run" && "$work/root/usr/bin/plorvane" sample)
[ "$(ls "$work/run" | grep -c '^tst_._.\.pmt$')" -eq 64 ] || fail "the unpacked plorvane did not write 64 files"
"$work/root/usr/bin/pmt2png" "$work/run/tst_7_7.pmt" "$work/crop.png"
"$work/root/usr/bin/pmtcmp" "$work/run/tst_7_7.pmt" "$work/crop.png"
mkdir "$work/again"
"$work/root/usr/bin/pmtcrops" --directory "$work/again" "$work/run/sample.DJP"
"$work/root/usr/bin/pmtcmp" -s "$work/run" "$work/again" || fail "pmtcrops's set is not plorvane's"
echo "unpacked: pmtsample made the sample, plorvane wrote 64 crops, pmt2png showed one, pmtcmp found it the same," \
    "pmtcrops made the same set"
# A C program against the unpacked library, with pkg-config's flags alone.
here=$(cd "$(dirname "$0")" && pwd)
cc -o "$work/right_copy" "$here/../examples/right_copy.c" \
    $(PKG_CONFIG_PATH="$work/root/$libdir/pkgconfig" pkg-config --cflags --libs plorvane)
LD_LIBRARY_PATH="$work/root/$libdir" "$work/right_copy" >/dev/null || fail "the unpacked library's check failed"
cc -o "$work/right_copy_static" "$here/../examples/right_copy.c" -I"$work/root/usr/include" \
    "$work/root/$libdir/libplorvane.a" -lstdc++ -lm
"$work/right_copy_static" >/dev/null || fail "the unpacked static library's check failed"
echo "unpacked: C programs built against libplorvane-dev (shared, with pkg-config's flags; static) checked a copy, passed"
