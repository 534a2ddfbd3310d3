#!/bin/bash
# Plenko's input in a real window on a private Xvfb: clicks, typing, Tab and Enter, Shift+click,
# a fill-handle drag, the system clipboard both ways (xclip; a lone carriage return ends a row), a
# column resized by its header edge and a real wheel turn. What lands in the document is read back from the saved workbook by the
# reference Automerge library.
# usage: input_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"


start_plenko

# Waits until the first sheet of the saved workbook holds the cells given as JSON ("col,row": raw;
# "" also matches a cell that is absent).
expect_cells() {
    got=""
    for _ in $(seq 200); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            node -e '
                const got = JSON.parse(process.argv[1])[0].cells, want = JSON.parse(process.argv[2]);
                for (const k in want) if ((got[k] ?? "") !== want[k]) process.exit(1);
            ' "$got" "$1" 2>/dev/null && return 0
        fi
        sleep 0.1
    done
    fail "workbook holds '$got', expected '$1'"
}
click_cell() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")"
    sleep 0.1
    if [ "${3:-}" = shift ]; then xdotool keydown shift click 1 keyup shift; else xdotool click 1; fi
    # Two presses on one cell in quick succession would edit it.
    sleep 0.4
}

# Click B2, type, Tab moves right, Enter moves down.
click_cell 1 1
xdotool type --delay 40 "7"
xdotool key Tab
xdotool type --delay 40 "8"
xdotool key Return
xdotool type --delay 40 "9"
xdotool key Return
expect_cells '{"1,1":"7","2,1":"8","2,2":"9"}'

# A6:A7 by Shift+click, then the fill handle dragged down over four rows.
click_cell 0 5
xdotool type --delay 40 "1"
xdotool key Return
xdotool type --delay 40 "2"
xdotool key Return
click_cell 0 5
click_cell 0 6 shift
hx=$((ROW_HEADER + COL_W - 1))
hy=$((GRID_TOP + COL_HEADER + ROW_H * 7 - 1))
xdotool mousemove --window "$win" "$hx" "$hy"
sleep 0.1
xdotool mousedown 1
for row in 8 9 10; do
    sleep 0.1
    xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y "$row")"
done
sleep 0.2
xdotool mouseup 1
expect_cells '{"0,5":"1","0,6":"2","0,7":"3","0,8":"4","0,9":"5","0,10":"6","0,11":""}'

# Control+C on B2:C3 (Shift+click extends) reaches other programs as tab-separated text.
click_cell 1 1
click_cell 2 2 shift
xdotool key ctrl+c
sleep 0.3
copied="$(xclip -o -selection clipboard 2>/dev/null)"
[ "$copied" = "$(printf '7\t8\n\t9')" ] || fail "clipboard holds '$copied'"

# Text from another program pastes as four typed cells.
printf '1\t2\n3\t4' | xclip -i -selection clipboard -quiet 2>/dev/null &
pids+=($!)
sleep 0.3
click_cell 4 0
xdotool key ctrl+v
expect_cells '{"4,0":"1","5,0":"2","4,1":"3","5,1":"4"}'

# A lone carriage return ends a row like a line feed.
printf 'a\rb' | xclip -i -selection clipboard -quiet 2>/dev/null &
pids+=($!)
sleep 0.3
click_cell 6 0
xdotool key ctrl+v
expect_cells '{"6,0":"a","6,1":"b"}'

# Dragging the edge between the A and B headers 50 px right widens A: a press 26 px right of the
# old edge now lands in A.
edge=$((ROW_HEADER + COL_W))
hy=$((GRID_TOP + COL_HEADER / 2))
xdotool mousemove --window "$win" "$edge" "$hy"
sleep 0.1
xdotool mousedown 1
sleep 0.1
xdotool mousemove --window "$win" $((edge + 25)) "$hy"
sleep 0.1
xdotool mousemove --window "$win" $((edge + 50)) "$hy"
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool mousemove --window "$win" $((edge + 26)) "$(cell_y 12)"
sleep 0.1
xdotool click 1
sleep 0.4
xdotool type --delay 40 "r"
xdotool key Return
expect_cells '{"0,12":"r","1,12":""}'

# One wheel step towards the user scrolls the grid down: the press that hit A1 hits a lower row.
xdotool mousemove --window "$win" "$(cell_x 3)" "$(cell_y 8)"
sleep 0.1
xdotool click 5
sleep 0.4
click_cell 3 0
xdotool type --delay 40 "w"
xdotool key Return
# One line is 48 px: the press at 13 px into the cells now lands 61 px in, in the third row.
expect_cells '{"3,0":"","3,2":"w"}'
echo ok
