#!/bin/bash
# Recovered work of another history comes back whole on the real program: a recovery file whose
# workbook is not the one on disk (written by the reference Automerge library, as another data
# folder or a replaced workbook leaves it), holding a sheet with a formatted cell, a tab colour, a
# chart and a comment thread with a reply, is brought in at the next start next to the workbook's
# own sheet; the saved workbook, read by the reference library, then holds all of it, and the
# recovery file is gone. A FIFO among the recovery files does not hold the start. A recovery file of
# the workbook's own history in the private runtime folder in the temporary folder (where a start
# without $XDG_RUNTIME_DIR leaves it) is brought in by a start that has the variable.
# usage: recovery_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
recovery="$XDG_STATE_HOME/orvu/plenko"

expect_exit() {
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "Plenko still runs 15 s after Control+Q"
    wait "$app"
    local status=$?
    [ "$status" = "0" ] || fail "exit status $status, expected 0"
}

# 1. A workbook of the user's own: "1" in A1, saved.
start_plenko
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 0)" click 1
xdotool type --delay 40 "1"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'
xdotool key ctrl+q
expect_exit

# 2. A recovery file of another history, in the workbook schema, and a FIFO beside it.
mkdir -p "$recovery"
(cd "$peer" && node - "$recovery/workbook.automerge.recovered-20250101-000000") <<'JS' || fail "could not write the fixture"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const S = (s) => new A.ImmutableString(s);
const doc = A.change(A.init(), (x) => {
  x.wb = {
    sheets: [{
      resource_id: S('5b0f2a4e-8f1c-4d2a-9b3e-0c1d2e3f4a5b'),
      name: S('Plan'),
      color: 4,
      cells: { '0,0': { raw: S('from elsewhere') }, '1,2': { raw: S('0.25'), fmt: S('percent') } },
      charts: { 'chart-1': { title: S('Trend'), kind: S('line'), c0: 1, r0: 0, c1: 1, r1: 5 } },
      comments: { 'comment-1': { author: S('Ada'), body: S('Check this'), resolved: false, c0: 1, r0: 2, c1: 1, r1: 2 } },
      comment_replies: { 'reply-1': { parent_id: S('comment-1'), author: S('Bo'), body: S('Done') } },
    }],
    settings: {},
  };
});
fs.writeFileSync(process.argv[2], A.save(doc));
JS
mkfifo "$recovery/workbook.automerge.recovered-20250101-000100"

# 3. The next start brings it in and saves; the recovery file goes, the FIFO stays untouched.
start_plenko
for _ in $(seq 200); do
    [ -e "$recovery/workbook.automerge.recovered-20250101-000000" ] || break
    sleep 0.1
done
[ -e "$recovery/workbook.automerge.recovered-20250101-000000" ] && fail "the recovery file is still there"
[ -p "$recovery/workbook.automerge.recovered-20250101-000100" ] || fail "the FIFO is gone"

got="$(cd "$peer" && node - "$book" <<'JS' 2>&1
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const doc = A.load(new Uint8Array(fs.readFileSync(process.argv[2])));
const t = (v) => (v === undefined || v === null ? v : v.toString());
const plain = (m) => Object.fromEntries(Object.entries(m || {}).map(([k, v]) =>
  [k, Object.fromEntries(Object.entries(v).map(([f, x]) => [f, typeof x === 'object' ? t(x) : x]))]));
console.log(JSON.stringify(doc.wb.sheets.map((s) => ({
  name: t(s.name),
  color: s.color,
  cells: plain(s.cells),
  charts: plain(s.charts),
  comments: plain(s.comments),
  replies: plain(s.comment_replies),
}))));
JS
)"
# The reference library lists map keys in order.
want='[{"name":"Sheet1","cells":{"0,0":{"raw":"1"}},"charts":{},"comments":{},"replies":{}},'\
'{"name":"Plan","color":4,"cells":{"0,0":{"raw":"from elsewhere"},"1,2":{"fmt":"percent","raw":"0.25"}},'\
'"charts":{"chart-1":{"c0":1,"c1":1,"kind":"line","r0":0,"r1":5,"title":"Trend"}},'\
'"comments":{"comment-1":{"author":"Ada","body":"Check this","c0":1,"c1":1,"r0":2,"r1":2,"resolved":false}},'\
'"replies":{"reply-1":{"author":"Bo","body":"Done","parent_id":"comment-1"}}}]'
[ "$got" = "$want" ] || fail "the saved workbook holds
$got
expected
$want"
xdotool key ctrl+q
expect_exit

# 4. The saved workbook changed by the reference library, as a recovery file in the other runtime
#    place: the next start merges it, saves, and removes it.
export TMPDIR="$dir/tmp"
elsewhere="$TMPDIR/orvu-runtime-$(id -u)/orvu/plenko"
mkdir -p -m 700 "$TMPDIR" "$TMPDIR/orvu-runtime-$(id -u)"
mkdir -p "$elsewhere"
(cd "$peer" && node - "$book" "$elsewhere/workbook.automerge.recovered-20250101-000200") <<'JS' || fail "could not write the runtime fixture"
'use strict';
const A = require('@automerge/automerge');
const fs = require('node:fs');
const doc = A.change(A.load(new Uint8Array(fs.readFileSync(process.argv[2]))), (x) => {
  x.wb.sheets[0].cells['0,1'] = { raw: new A.ImmutableString('from ssh') };
});
fs.writeFileSync(process.argv[3], A.save(doc));
JS
start_plenko
for _ in $(seq 200); do [ -z "$(ls -A "$elsewhere")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$elsewhere")" ] || fail "the runtime recovery file is still there"
got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
case "$got" in
'[{"name":"Sheet1","cells":{"0,0":"1","0,1":"from ssh"}},{"name":"Plan",'*) ;;
*) fail "the saved workbook holds $got" ;;
esac
xdotool key ctrl+q
expect_exit
echo "PASS"
