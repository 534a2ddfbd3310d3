#!/bin/bash
# The workbook file is watched while Plenko runs, and an empty window never pushes aside a workbook
# someone put at the path. On the real program, the saved file read with the reference Automerge
# library:
# - an older copy of the workbook renamed over the file every 300 ms for 6 s while six cells are
#   typed: 5 s after the last rename, with nothing typed, the file holds every cell; after kill -9
#   the next start holds them all;
# - a first start, a workbook of another history copied onto the path with cp, Control+Q: the path
#   still holds that workbook and the next start opens it;
# - a saved workbook, another history copied over it, Control+Q: both are kept, and stderr names
#   the file kept aside;
# - a saved workbook, the next start with nothing typed, a copy of it with one more cell written over
#   the file in place (the same file, truncated and rewritten) in two halves 4 s apart: 8 s after
#   the last byte the file holds both sides and nothing was kept aside, and so after Control+Q;
# - a first start with nothing typed writes no workbook file in 4 s nor at Control+Q, also through
#   a dangling link into a synced folder, and writes no recovery file; nor does one whose path a
#   folder took.
# usage: file_watch_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
folder="$(dirname "$book")"

expect_exit() {
    expect_exit_0
    [ -z "$(ls -A "$XDG_STATE_HOME" 2>/dev/null)" ] || fail "a recovery file was written: $(ls -R "$XDG_STATE_HOME")"
}
# The saved workbook as the reference library reads it, now.
book_now() { node "$peer/workbook_cells.js" "$book" 2>&1; }

# A workbook of another history whose one sheet is named Sheet1, holding A1 "foreign", in $1.
write_foreign() {
    (cd "$peer" && node - "$1") <<'JS' || fail "could not write the other workbook"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const S = (s) => new A.ImmutableString(s);
const doc = A.change(A.init(), (x) => {
  x.wb = { sheets: [{ resource_id: S('5b2f8c1e-0d3a-4e6f-9a7b-1c2d3e4f5a6b'), name: S('Sheet1'),
                      cells: { '0,0': { raw: S('foreign') } } }], settings: {} };
});
fs.writeFileSync(process.argv[2], A.save(doc));
JS
}

# 1. An older copy renamed over the workbook every 300 ms for 6 s while six cells are typed.
start_plenko
type_in 0 0 0
expect_book '[{"name":"Sheet1","cells":{"0,0":"0"}}]'
cp "$book" "$dir/older"
(
    for _ in $(seq 20); do
        cp "$dir/older" "$folder/.incoming" && mv -f "$folder/.incoming" "$book"
        sleep 0.3
    done
) &
renamer=$!
for row in 1 2 3 4 5 6; do
    type_in 0 "$row" "$row"
    sleep 0.5
done
wait "$renamer"
sleep 5
want='[{"name":"Sheet1","cells":{"0,0":"0","0,1":"1","0,2":"2","0,3":"3","0,4":"4","0,5":"5","0,6":"6"}}]'
[ "$(book_now)" = "$want" ] || fail "5 s after the last rename the workbook holds '$(book_now)'"
kill -9 "$app"
wait "$app" 2>/dev/null
# The next start holds them all: an edit there is saved beside them.
start_plenko
type_in 1 0 x
expect_book '[{"name":"Sheet1","cells":{"0,0":"0","0,1":"1","0,2":"2","0,3":"3","0,4":"4","0,5":"5","0,6":"6","1,0":"x"}}]'
xdotool key ctrl+q
expect_exit

# 2. A first start: a workbook of another history copied onto the path; Control+Q leaves it there.
rm -rf "$XDG_DATA_HOME"
start_plenko
write_foreign "$dir/foreign"
mkdir -p "$folder"
cp "$dir/foreign" "$book"
sleep 2
xdotool key ctrl+q
expect_exit
cmp -s "$dir/foreign" "$book" || fail "the workbook copied onto the path was changed: $(book_now)"
# Beside it only the lock stays.
[ "$(ls "$folder")" = "workbook.automerge" ] || fail "the data folder holds $(ls -A "$folder")"
[ -s "$dir/err" ] && fail "stderr after leaving the file alone: $(cat "$dir/err")"
# The next start opens it: an edit there is saved beside its cell.
start_plenko
type_in 1 0 mine
expect_book '[{"name":"Sheet1","cells":{"0,0":"foreign","1,0":"mine"}}]'

# 3. That workbook saved; another history copied over it; Control+Q keeps both and says where.
write_foreign "$dir/foreign2"
cp "$dir/foreign2" "$book"
xdotool key ctrl+q
expect_exit
expect_book '[{"name":"Sheet1","cells":{"0,0":"foreign","1,0":"mine"}}]'
kept=("$folder"/workbook.automerge.replaced-*)
[ -f "${kept[0]}" ] || fail "nothing was kept aside: $(ls "$folder")"
cmp -s "$dir/foreign2" "${kept[0]}" || fail "the kept file is not the one copied over"
grep -qxF "Another program replaced the workbook file $book; Plenko kept that file as ${kept[0]}" "$dir/err" ||
    fail "stderr does not name the kept file: '$(cat "$dir/err")'"

# 4. A copy with one more cell written over the saved workbook in place, in two halves 4 s apart.
xdotool key ctrl+q
expect_exit
rm -rf "$XDG_DATA_HOME"
start_plenko
type_in 0 0 mine
expect_book '[{"name":"Sheet1","cells":{"0,0":"mine"}}]'
xdotool key ctrl+q
expect_exit
start_plenko
(cd "$peer" && node - "$book") <<'JS' || fail "could not write the copy in place"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const path = process.argv[2];
const doc = A.change(A.load(new Uint8Array(fs.readFileSync(path))), (x) => {
  x.wb.sheets[0].cells['1,0'] = { raw: new A.ImmutableString('theirs') };
});
const bytes = A.save(doc);
const half = Math.floor(bytes.length / 2);
const fd = fs.openSync(path, 'r+');
fs.ftruncateSync(fd, 0);
fs.writeSync(fd, bytes, 0, half, 0);
fs.fsyncSync(fd);
Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 4000);
fs.writeSync(fd, bytes, half, bytes.length - half, half);
fs.closeSync(fd);
JS
sleep 8
both='[{"name":"Sheet1","cells":{"0,0":"mine","1,0":"theirs"}}]'
[ "$(book_now)" = "$both" ] || fail "8 s after the last byte the workbook holds '$(book_now)'"
ls -A "$folder" | grep -qE 'replaced|unreadable|\.tmp$' && fail "beside the workbook: $(ls -A "$folder")"
# The window holds the other side too: an edit is saved beside it.
type_in 2 0 after
expect_book '[{"name":"Sheet1","cells":{"0,0":"mine","1,0":"theirs","2,0":"after"}}]'
xdotool key ctrl+q
expect_exit
expect_book '[{"name":"Sheet1","cells":{"0,0":"mine","1,0":"theirs","2,0":"after"}}]'

# 5. A first start, nothing typed: no workbook file, in 4 s nor at Control+Q.
rm -rf "$XDG_DATA_HOME"
start_plenko
sleep 4
[ -e "$book" ] && fail "a first start with nothing typed wrote the workbook within 4 s"
xdotool key ctrl+q
expect_exit
[ -e "$book" ] && fail "a first start with nothing typed wrote the workbook at Control+Q"

# The same through a dangling link into a synced folder: nothing is created there.
rm -rf "$XDG_DATA_HOME" "$dir/synced"
mkdir -p "$folder" "$dir/synced"
ln -s "$dir/synced/book.automerge" "$book"
start_plenko
sleep 4
[ -z "$(ls -A "$dir/synced")" ] || fail "the synced folder holds $(ls -A "$dir/synced") within 4 s"
xdotool key ctrl+q
expect_exit
[ -z "$(ls -A "$dir/synced")" ] || fail "the synced folder holds $(ls -A "$dir/synced") after Control+Q"
[ -L "$book" ] || fail "the link is gone"

# 6. A folder put at the path of a first start: Control+Q writes no recovery file and says nothing.
rm -rf "$XDG_DATA_HOME"
start_plenko
mkdir -p "$book"
sleep 2
xdotool key ctrl+q
expect_exit
[ -d "$book" ] || fail "the folder at the path is gone"
[ -s "$dir/err" ] && fail "stderr after leaving the folder alone: $(cat "$dir/err")"
echo "PASS"
