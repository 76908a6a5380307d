#!/bin/sh
# Runs the plain test suite as an ordinary user, as people run it: a fresh clone
# of this checkout's commit, built and tested by that user with a HOME and a
# TMPDIR of its own, so that no test leans on root's privileges. Run as root;
# makes the user (plorvane-test) when it is missing. Usage: tests/as_user.sh
set -eu
user=plorvane-test
[ "$(id -u)" -eq 0 ] || { echo "as_user: run it as root" >&2; exit 1; }
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /bin/sh "$user"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$(cd "$(dirname "$0")/.." && pwd)" "$work/src"
mkdir "$work/home" "$work/tmp"
chown -R "$user" "$work"
chmod 755 "$work"
runuser -u "$user" -- env HOME="$work/home" TMPDIR="$work/tmp" CI="${CI:-}" \
    make -C "$work/src" test-plain
