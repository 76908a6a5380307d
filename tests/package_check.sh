#!/bin/sh
# Checks the Debian package that `make package` made: its fields and its file
# list, lintian's verdict (and no hardening tag, pedantic), hardening-check on
# every binary (PIE, stack protector, fortified functions, RELRO, immediate
# binding; stack clash protection and control-flow integrity as Debian's own
# binaries have them, which is not found), and the unpacked programs run on
# the sample picture. It never installs the package.
# Usage: package_check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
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

if command -v lintian >/dev/null; then
    status=0
    lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || status=$?
    grep -v 'running with root privileges' "$work/lintian" || true
    [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
    lintian -I --pedantic "$deb" >"$work/lintian-pedantic" 2>&1 || true
    ! grep 'hardening' "$work/lintian-pedantic" || fail "lintian reports a hardening tag"
    echo "lintian: no error, no warning, no hardening tag (-I --pedantic)"
fi

dpkg-deb -x "$deb" "$work/root"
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
