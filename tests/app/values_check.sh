#!/bin/bash
# Values as people wrote them, on the real program under Xvfb: a quoted two-line field from
# another program pastes as one cell (xclip) and copies back as the same quoted field; with the
# second sheet on screen, the command palette's "Delete sheet" deletes that sheet, not the first.
# The saved workbook is read back by the reference Automerge library.
# usage: values_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"


start_plenko

# Waits until the saved workbook's sheets satisfy the JavaScript condition $1 over `s`, the list
# workbook_cells.js prints.
expect_sheets() {
    got=""
    for _ in $(seq 200); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            node -e 'const s = JSON.parse(process.argv[1]); process.exit(('"$1"') ? 0 : 1);' "$got" \
                2>/dev/null && return 0
        fi
        sleep 0.1
    done
    fail "workbook holds '$got', expected $1"
}
wait_title() {
    for _ in $(seq 100); do
        [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "window title is '$(xdotool getwindowname "$win")', expected '$1'"
}

# A quoted field holding a line break, a doubled quote and a tab-separated neighbour.
field="$(printf '"two\nlines ""quoted"""\tx')"
printf '%s' "$field" | xclip -i -selection clipboard -quiet 2>/dev/null &
pids+=($!)
sleep 0.3
xdotool mousemove --window "$win" "$(cell_x 1)" "$(cell_y 1)" click 1
sleep 0.4
xdotool key ctrl+v
expect_sheets 's[0].cells["1,1"] === "two\nlines \"quoted\"" && s[0].cells["2,1"] === "x"'

# The paste selected B2:C2; copying it gives the same text back.
xdotool key ctrl+c
sleep 0.3
copied="$(xclip -o -selection clipboard 2>/dev/null)"
[ "$copied" = "$field" ] || fail "clipboard holds '$copied', expected '$field'"

# A second sheet from the File menu is put on screen; the palette's Delete sheet deletes it.
xdotool mousemove --window "$win" 40 22 click 1
sleep 0.3
xdotool mousemove --window "$win" 100 65 click 1
wait_title Sheet2
expect_sheets 's.length === 2'
xdotool key ctrl+k
sleep 0.3
xdotool type --delay 40 "Delete sheet"
sleep 0.2
xdotool key Return
wait_title Sheet1
expect_sheets 's.length === 1 && s[0].name === "Sheet1" && s[0].cells["2,1"] === "x"'
echo ok
