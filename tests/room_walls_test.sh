#!/bin/sh
# The build's check of the rooms' walls: the tree as it is passes, and a copy
# in which a room includes one above it (the diagnosis a report's header), one
# beside it (the views the PNG room's), or a header that is not in its own
# folder fails, naming the file and the include.
set -eu
source=$1
script=$source/cmake/room_walls.cmake
cmake -DSOURCE="$source" -P "$script"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for case in "diagnosis/compare.cpp reports/reports.h" "views/bitmap_font.cpp png/png_files.h" \
            "system/files_posix.cpp names.hh"; do
    set -- $case
    rm -rf "$work/tree" && mkdir "$work/tree"
    (cd "$source" && tar cf - include system imagefiles driver sample picture png diagnosis \
        reports views check companions) | (cd "$work/tree" && tar xf -)
    printf '#include "%s"\n' "$2" >>"$work/tree/$1"
    if cmake -DSOURCE="$work/tree" -P "$script" >"$work/out" 2>&1; then
        echo "not refused: $1 including $2"
        status=1
    elif ! grep -q "$1 includes $2" "$work/out"; then
        echo "refused without naming $1 and $2:"
        cat "$work/out"
        status=1
    fi
done
exit $status
