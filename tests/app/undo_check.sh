#!/bin/bash
# Undo and redo on the real program in a real window: three typed cells, Control+Z twice,
# Control+Shift+Z, Control+Y, a new edit that ends the redo chain, the undo of a fill, and the
# undone state still there after a restart. The saved workbook is read by the reference Automerge
# library after each step.
# usage: undo_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

sheet() { echo "[{\"name\":\"Sheet1\",\"cells\":{$1}}]"; }
key() {
    xdotool key "$1"
    sleep 0.3
}

start_plenko
# A1 lies just right of the row numbers and below the toolbar, the formula row and the column letters.
xdotool mousemove --window "$win" 100 125 click 1
sleep 0.4
for v in a b c; do
    xdotool type --delay 40 "$v"
    key Return
done
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"c"')"

key ctrl+z
key ctrl+z
expect_book "$(sheet '"0,0":"a"')"
key ctrl+shift+z
expect_book "$(sheet '"0,0":"a","0,1":"b"')"
key ctrl+y
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"c"')"

# Undo the last cell, then a new edit: the undo selected the cell it emptied, so the edit goes
# there, and the undone value cannot be redone any more.
key ctrl+z
expect_book "$(sheet '"0,0":"a","0,1":"b"')"
xdotool type --delay 40 "n"
key Return
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"
key ctrl+y
key ctrl+shift+z
sleep 0.5
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"

# A fill down over A1:A4 (Shift+Down extends the selection from A1) is one step.
xdotool mousemove --window "$win" 100 125 click 1
sleep 0.4
key shift+Down
key shift+Down
key shift+Down
key ctrl+d
expect_book "$(sheet '"0,0":"a","0,1":"a","0,2":"a","0,3":"a"')"
key ctrl+z
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"

# The undone state is what the next start loads; its history starts empty.
kill "$app"
wait "$app" 2>/dev/null
start_plenko
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"
key ctrl+z
sleep 0.5
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"
echo ok
