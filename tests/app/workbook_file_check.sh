#!/bin/bash
# The workbook file is Plenko's while it runs, whatever another program does to it. On the real
# program, with the saved workbook read by the reference Automerge library:
# - the file deleted, then Control+Q with no edit: the file is written again before the exit;
# - the whole data folder removed, likewise;
# - a copy of the workbook changed by the reference library and moved over the file: after the
#   next edit the file holds both sides' cells;
# - a workbook of another history moved over the file: after the next edit it is kept aside
#   beside the workbook, and the workbook file holds the window's cells.
# usage: workbook_file_check.sh PLENKO PEER_DIR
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
# Moves a file over the workbook as a backup or sync tool does: written beside it, then renamed.
replace_book() { mv -f "$1" "$book" || fail "could not replace the workbook"; }

# 1. A1 saved; the file deleted; Control+Q with no edit writes it again.
start_plenko
type_in 0 0 1
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'
rm "$book"
xdotool key ctrl+q
expect_exit
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'

# 2. The next start opens it; the whole data folder removed; Control+Q writes it again.
start_plenko
rm -rf "$XDG_DATA_HOME"
xdotool key ctrl+q
expect_exit
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'

# 3. The same workbook changed elsewhere (B1) and moved over the file; the next edit (A2) saves
#    both sides.
start_plenko
(cd "$peer" && node - "$book" "$dir/incoming") <<'JS' || fail "could not change the copy"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const doc = A.load(new Uint8Array(fs.readFileSync(process.argv[2])));
const changed = A.change(doc, (d) => { d.wb.sheets[0].cells['1,0'] = { raw: new A.ImmutableString('theirs') }; });
fs.writeFileSync(process.argv[3], A.save(changed));
JS
replace_book "$dir/incoming"
type_in 0 1 2
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","1,0":"theirs"}}]'

# 4. A workbook of another history moved over the file; the next edit (A3) keeps it aside.
(cd "$peer" && node - "$dir/incoming") <<'JS' || fail "could not write the other workbook"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const S = (s) => new A.ImmutableString(s);
const doc = A.change(A.init(), (x) => {
  x.wb = { sheets: [{ resource_id: S('7c1e0b2a-3d4f-4a5b-8c6d-9e0f1a2b3c4d'), name: S('Other'),
                      cells: { '0,0': { raw: S('foreign') } } }], settings: {} };
});
fs.writeFileSync(process.argv[2], A.save(doc));
JS
replace_book "$dir/incoming"
type_in 0 2 3
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","0,2":"3","1,0":"theirs"}}]'
kept=("$folder"/workbook.automerge.replaced-*)
[ -f "${kept[0]}" ] || fail "nothing was kept aside: $(ls "$folder")"
[ "$(node "$peer/workbook_cells.js" "${kept[0]}")" = '[{"name":"Other","cells":{"0,0":"foreign"}}]' ] ||
    fail "the kept file holds $(node "$peer/workbook_cells.js" "${kept[0]}")"
xdotool key ctrl+q
expect_exit
echo "PASS"
