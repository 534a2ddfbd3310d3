#!/bin/bash
# Large clipboards in a real window on a private Xvfb. Texts of 1.1, 4 and 15 MB that xclip holds
# (handed over in parts, as X does with large selections) are pasted whole into 10,000 cells,
# checked in the saved file read by the reference Automerge library; 17 MB is refused and leaves
# the sheet as it was. Then Control+V held on a 200 KB clipboard in an open cell edit: each paste
# is more than a cell holds and is refused, and the program's memory does not grow with the presses.
# usage: big_clipboard_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

ROWS=100
COLS=100
# Writes to $2 a text of about $1 bytes: ROWS lines of COLS tab-separated fields, each field
# "s<seed>r<row>c<col>" padded with letters. The same script, given the saved cells, checks them.
gen='
const [size, seed] = [Number(process.argv[1]), process.argv[2]];
const [rows, cols] = [Number(process.env.ROWS), Number(process.env.COLS)];
const width = Math.floor(size / (rows * cols)) - 1;
const field = (r, c) => { const head = `s${seed}r${r}c${c}`; return head + "abcdefghij".repeat(Math.ceil(width / 10)).slice(0, Math.max(0, width - head.length)); };
'
export ROWS COLS
make_text() {
    node -e "$gen"'
const lines = [];
for (let r = 0; r < rows; ++r) { const f = []; for (let c = 0; c < cols; ++c) f.push(field(r, c)); lines.push(f.join("\t")); }
process.stdout.write(lines.join("\n"));' "$1" "$2" >"$3"
}
# Waits until the saved sheet holds every field of text ($1 bytes, seed $2) at A1 onwards.
expect_text() {
    local got=""
    for _ in $(seq 60); do
        if [ -s "$book" ]; then
            node "$peer/workbook_cells.js" "$book" >"$dir/cells.json" 2>&1
            got="$(node -e "$gen"'
const c = JSON.parse(require("node:fs").readFileSync(process.argv[3], "utf8"))[0].cells;
let bad = 0, first = "";
for (let r = 0; r < rows; ++r) for (let col = 0; col < cols; ++col)
    if (c[`${col},${r}`] !== field(r, col)) { if (!bad) first = `${col},${r}`; ++bad; }
console.log(bad ? `${bad} cells differ (first ${first})` : "ok");' "$1" "$2" "$dir/cells.json" 2>&1)"
            [ "$got" = ok ] && return 0
        fi
        sleep 0.5
    done
    fail "pasting $1 bytes: $got"
}

xclip_pid=""
hold_clipboard() {
    [ -n "$xclip_pid" ] && kill "$xclip_pid" 2>/dev/null
    xclip -i -selection clipboard -quiet "$1" >/dev/null 2>&1 &
    xclip_pid=$!
    pids+=($xclip_pid)
    sleep 0.5
}

start_plenko
for size_and_letter in "1153434 a" "4194304 b" "15728640 c"; do
    set -- $size_and_letter
    make_text "$1" "$2" "$dir/clip.txt"
    hold_clipboard "$dir/clip.txt"
    # The name box takes the cursor back to A1 (a paste selects what it wrote and scrolls).
    xdotool key ctrl+g
    sleep 0.3
    xdotool type --delay 40 "A1"
    xdotool key Return
    sleep 0.3
    xdotool key ctrl+v
    expect_text "$1" "$2"
done

# Over the limit: nothing is pasted, the sheet keeps the last text.
make_text 17825792 d "$dir/clip.txt"
hold_clipboard "$dir/clip.txt"
xdotool key ctrl+v
sleep 3
kill -0 "$app" 2>/dev/null || fail "the window ended after the 17 MB paste"
expect_text 15728640 c
echo "large pastes passed"
kill "$app"
wait "$app" 2>/dev/null

# Control+V held for 3 s on a 200 KB clipboard into an open cell edit, on an empty workbook.
rm -f "$book"
start_plenko
head -c 204800 /dev/zero | tr '\0' 'x' >"$dir/clip.txt"
hold_clipboard "$dir/clip.txt"
xdotool mousemove --window "$win" "$(cell_x 2)" "$(cell_y 2)" click 1
sleep 0.3
xdotool key F2
sleep 1
rss() { awk '/^VmRSS/ {print $2}' "/proc/$app/status"; }
before=$(rss)
xdotool key --repeat 90 --delay 33 ctrl+v
sleep 2
kill -0 "$app" 2>/dev/null || fail "the window ended while pasting into the edit"
after=$(rss)
grown=$((after - before))
# Had the 90 pastes of 200 KB been taken, the text would have grown by 18 MB. A generous bound:
# four times that and 64 MB for the text renderer's bounded caches. A history of copies of the text
# would take the sum of all its lengths, over 800 MB.
[ "$grown" -lt $((90 * 200 * 4 + 65536)) ] || fail "memory grew by $grown kB over 90 pastes of 200 KB"
echo "held paste grew memory by $grown kB over 90 pastes of 200 KB"
echo "big clipboard check passed"
