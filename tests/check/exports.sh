#!/bin/sh
# Every function the public headers declare (PLV_API) is exported by the
# shared library, and every_function.c calls it.
# Usage: exports.sh INCLUDE_DIR LIBRARY EVERY_FUNCTION_C
set -eu
names=$(grep -h "PLV_API" "$1"/plorvane/*.h | grep -v "^#" | sed -n "s/.*PLV_API[^(]*[ *]\([a-z_0-9]*\)(.*/\1/p" | sort -u)
[ -n "$names" ] || { echo "exports: no declarations found" >&2; exit 1; }
exported=$(nm -D --defined-only "$2" | awk '{print $3}')
status=0
for name in $names; do
    echo "$exported" | grep -qx "$name" || { echo "exports: $name is not exported" >&2; status=1; }
    grep -q "\<$name(" "$3" || { echo "exports: every_function.c does not call $name" >&2; status=1; }
done
# And nothing else: the library's own code stays hidden.
for name in $exported; do
    case $name in
    plv_*) echo "$names" | grep -qx "$name" || { echo "exports: $name is exported, not declared" >&2; status=1; } ;;
    esac
done
[ $status -eq 0 ] && echo "exports: $(echo "$names" | wc -l) functions, each exported and called"
exit $status
