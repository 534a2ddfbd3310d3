#!/bin/bash
# A quit with nothing typed since the opening, after another program moved a file over the workbook
# and the disk filled up: the quit's check takes that file in (keeps it aside, or merges an older
# copy of the workbook), the write of the workbook then fails, and the work goes to a recovery file
# that the next start, the disk freed, brings back. The data folder is a 2 MiB tmpfs in a mount
# namespace of the check's own, so it needs root; the saved file is read with the reference
# Automerge library.
# usage: full_disk_quit_check.sh PLENKO PEER_DIR
set -u
if [ -z "${PLENKO_FULL_DISK_NS:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "SKIP: a tmpfs over the data folder needs root"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no mount namespace (unshare -m)"; exit 77; }
    PLENKO_FULL_DISK_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
folder="$(dirname "$book")"
mkdir -p "$XDG_DATA_HOME"
mount -t tmpfs -o size=2m tmpfs "$XDG_DATA_HOME" || { echo "SKIP: could not mount a tmpfs"; exit 77; }
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    umount "$XDG_DATA_HOME" 2>/dev/null
    rm -rf "$dir"
}
trap finish EXIT

both='[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2"}}]'

# A saved workbook A1 "1", A2 "2"; an older copy holding A1 only.
start_plenko
type_in 0 0 1
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'
cp "$book" "$dir/older"
type_in 0 1 2
expect_book "$both"
xdotool key ctrl+q
expect_exit_0
(cd "$peer" && node - "$dir/foreign") <<'JS' || fail "could not write the other workbook"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const S = (s) => new A.ImmutableString(s);
const doc = A.change(A.init(), (x) => {
  x.wb = { sheets: [{ resource_id: S('0e9d8c7b-6a5f-4e3d-8c2b-1a0f9e8d7c6b'), name: S('Other'),
                      cells: { '0,0': { raw: S('foreign') } } }], settings: {} };
});
fs.writeFileSync(process.argv[2], A.save(doc));
JS

# The next start, nothing typed; the file $1 moved over the workbook; the disk filled; Control+Q.
# The start after that, the disk freed, holds A1 and A2.
quit_on_a_full_disk() {
    start_plenko
    cp "$1" "$folder/.incoming" || fail "could not place the other file"
    # Held open, the replaced workbook keeps its blocks: the move frees no room.
    exec 5<"$book"
    dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=4k 2>/dev/null
    mv -f "$folder/.incoming" "$book" || fail "could not move the other file over the workbook"
    xdotool key ctrl+q
    expect_exit_0
    exec 5<&-
    recovered="$(ls "$XDG_STATE_HOME/orvu/plenko" 2>/dev/null)"
    [ "$(echo "$recovered" | wc -l)" = 1 ] && [ -n "$recovered" ] ||
        fail "no recovery file after the quit on a full disk: '$recovered'"
    grep -qF "; the last changes are in $XDG_STATE_HOME/orvu/plenko/$recovered" "$dir/err" ||
        fail "stderr does not name the recovery file: '$(cat "$dir/err")'"
    grep -qF "Another program replaced the workbook file $book" "$dir/err" ||
        fail "stderr does not tell what was found at the workbook file: '$(cat "$dir/err")'"
    rm -f "$XDG_DATA_HOME/filler"
    start_plenko
    expect_book "$both"
    xdotool key ctrl+q
    expect_exit_0
}

quit_on_a_full_disk "$dir/foreign"
kept=("$folder"/workbook.automerge.replaced-*)
cmp -s "$dir/foreign" "${kept[0]}" || fail "the other workbook was not kept aside: $(ls -A "$folder")"
quit_on_a_full_disk "$dir/older"
echo "PASS"
