#!/bin/sh
# The build's check of the rooms' walls: the tree as it is passes, and it
# fails, naming what breaks, where a room includes one it does not link (the
# diagnosis a report's header, the views the PNG room's), includes a header
# that is not in its own folder, links a room it includes nothing of, or
# reaches itself through its links. And the rooms as doc/source-layout.md
# lists them are the rooms as configured (ROOMS, build/rooms.txt).
# Usage: room_walls_test.sh SOURCE LINKS ROOMS
set -eu
source=$1
links=$2
rooms=$3
script=$source/cmake/room_walls.cmake
cmake -DSOURCE="$source" -DLINKS="$links" -P "$script"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# refused WHAT EXPECTED-WORDS: the check on the copy in $work/tree with the
# links in $work/links must fail, saying the words.
refused() {
    if cmake -DSOURCE="$work/tree" -DLINKS="$work/links" -P "$script" >"$work/out" 2>&1; then
        echo "not refused: $1"
        status=1
    elif ! tr -s ' \n' ' ' <"$work/out" | grep -qF "$2"; then
        echo "refused without saying \"$2\":"
        cat "$work/out"
        status=1
    fi
}
fresh() {
    rm -rf "$work/tree" && mkdir "$work/tree"
    (cd "$source" && tar cf - include base system imagefiles driver sample picture png diagnosis \
        reports views check companions) | (cd "$work/tree" && tar xf -)
    cp "$links" "$work/links"
}
for case in "diagnosis/cause.cpp reports/reports.h reports" "views/bitmap_font.cpp png/png_files.h png"; do
    set -- $case
    fresh
    printf '#include "%s"\n' "$2" >>"$work/tree/$1"
    refused "$1 including $2" "$1 includes $2, but ${1%%/*} does not link $3"
done
fresh
printf '#include "names.hh"\n' >>"$work/tree/system/files_posix.cpp"
refused "a header of no room" "system/files_posix.cpp includes names.hh, which is not in system"
fresh
sed -i 's/^set(links_sample base)$/set(links_sample base imagefiles)/' "$work/links"
refused "a link to a room not included" "sample links imagefiles, but includes nothing of it"
fresh
sed -i 's/^set(links_base)$/set(links_base sample)/' "$work/links"
printf '#include "sample/sample_picture.h"\n' >>"$work/tree/base/failure.h"
refused "a circle" "base reaches itself through its links"
awk '$0 == "<!-- rooms -->" { inside = 1; next }
     inside && $0 == "<!-- end -->" { exit }
     inside && !/^```/ { print }' "$source/doc/source-layout.md" >"$work/documented"
if ! diff -u "$work/documented" "$rooms"; then
    echo "doc/source-layout.md lists other rooms or links than the build has (above)"
    status=1
fi
exit $status
