#!/bin/bash
# Undo and redo on the real program in a real window: three typed cells, Control+Z twice,
# Control+Shift+Z, Control+Y, a new edit that ends the redo chain, the undo of a fill, and the
# undone state still there after a restart. Then steps that touch the same cell again and again,
# or remove and bring back rows and sheets: one cell edited twice, undone twice and redone twice;
# an edit and a row inserted above it from the palette, each undone and redone; a new sheet with
# three cells, four undos and four redos. The saved workbook is read by the reference Automerge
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

click_a1() {
    xdotool mousemove --window "$win" 100 125 click 1
    sleep 0.4
}
palette() { # runs the palette command $1 with the argument $2
    key ctrl+k
    xdotool type --delay 40 "$1"
    sleep 0.4
    key Return
    key ctrl+a
    xdotool type --delay 40 "$2"
    key Return
}

# The same cell twice: "y", then "z" over it; two undos bring back "a", two redos "z".
click_a1
xdotool type --delay 40 "y"
key Return
key Up
xdotool type --delay 40 "z"
key Return
expect_book "$(sheet '"0,0":"z","0,1":"b","0,2":"n"')"
key ctrl+z
expect_book "$(sheet '"0,0":"y","0,1":"b","0,2":"n"')"
key ctrl+z
expect_book "$(sheet '"0,0":"a","0,1":"b","0,2":"n"')"
key ctrl+shift+z
expect_book "$(sheet '"0,0":"y","0,1":"b","0,2":"n"')"
key ctrl+shift+z
expect_book "$(sheet '"0,0":"z","0,1":"b","0,2":"n"')"

# An edit, then a row inserted above it: each undo takes back its own step, in order.
click_a1
xdotool type --delay 40 "q"
key Return
expect_book "$(sheet '"0,0":"q","0,1":"b","0,2":"n"')"
palette "Insert row above" 1
expect_book "$(sheet '"0,1":"q","0,2":"b","0,3":"n"')"
key ctrl+z
expect_book "$(sheet '"0,0":"q","0,1":"b","0,2":"n"')"
key ctrl+z
expect_book "$(sheet '"0,0":"z","0,1":"b","0,2":"n"')"
key ctrl+shift+z
expect_book "$(sheet '"0,0":"q","0,1":"b","0,2":"n"')"
key ctrl+shift+z
expect_book "$(sheet '"0,1":"q","0,2":"b","0,3":"n"')"

# File, New sheet, three cells; four undos take it all away, four redos bring the sheet back
# with its cells.
first='{"name":"Sheet1","cells":{"0,1":"q","0,2":"b","0,3":"n"}}'
xdotool mousemove --window "$win" 40 22 click 1
sleep 0.3
xdotool mousemove --window "$win" 100 65 click 1
sleep 0.4
expect_book "[$first,{\"name\":\"Sheet2\",\"cells\":{}}]"
click_a1
for v in 1 2 3; do
    xdotool type --delay 40 "$v"
    key Return
done
expect_book "[$first,{\"name\":\"Sheet2\",\"cells\":{\"0,0\":\"1\",\"0,1\":\"2\",\"0,2\":\"3\"}}]"
for _ in 1 2 3 4; do key ctrl+z; done
expect_book "[$first]"
for _ in 1 2 3 4; do key ctrl+y; done
expect_book "[$first,{\"name\":\"Sheet2\",\"cells\":{\"0,0\":\"1\",\"0,1\":\"2\",\"0,2\":\"3\"}}]"
echo ok
