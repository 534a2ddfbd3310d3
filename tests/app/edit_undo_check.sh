#!/bin/bash
# Undo and redo inside an open edit on the real program in a real window: while a cell, the formula
# bar, the name box or the command palette is being edited, Control+Z undoes the edit's own typing
# and Control+Shift+Z / Control+Y redo it; none of them types a letter, and none of them reaches
# the workbook's history while the edit is open. The saved workbook is read by the reference
# Automerge library.
# usage: edit_undo_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

book_of() { echo "[{\"name\":\"$1\",\"cells\":{$2}}]"; }
key() {
    xdotool key "$1"
    sleep 0.3
}
typed() {
    xdotool type --delay 40 "$1"
    sleep 0.2
}
click_cell() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1
    sleep 0.4
}

start_plenko
click_cell 1 0
typed k
key Return
expect_book "$(book_of Sheet1 '"1,0":"k"')"

# A1: a run of typing is one step, so "abc" Control+Z leaves the cell as it was (empty).
click_cell 0 0
typed abc
key ctrl+z
key Return
# A2: undone and redone with Control+Y; A3: with Control+Shift+Z.
typed abc
key ctrl+z
key ctrl+y
key Return
typed xy
key ctrl+z
key ctrl+shift+z
key Return
expect_book "$(book_of Sheet1 '"0,1":"abc","0,2":"xy","1,0":"k"')"

# A4: with the edit's history used up, Control+Z does nothing: it neither types nor undoes the
# workbook's last step (A3 stays).
typed q
key ctrl+z
key ctrl+z
key ctrl+y
key ctrl+z
key Return
# A5: a caret move ends a step: "=1+2", Left, "0" and one Control+Z keeps "=1+2". The text is
# typed into the formula bar.
click_cell 0 4
xdotool mousemove --window "$win" 400 $((GRID_TOP - 20)) click 1
sleep 0.4
typed "=1+2"
key Left
typed 0
key ctrl+z
key Return
expect_book "$(book_of Sheet1 '"0,1":"abc","0,2":"xy","0,4":"=1+2","1,0":"k"')"

# The name box: "D9", Backspace, "8" and two undos go back to "D9"; the typing then lands in D9.
key ctrl+g
typed D9
key BackSpace
typed 8
key ctrl+z
key ctrl+z
key Return
typed n
key Return
expect_book "$(book_of Sheet1 '"0,1":"abc","0,2":"xy","0,4":"=1+2","1,0":"k","3,8":"n"')"

# Once the edit has ended, Control+Z is the workbook's again: D9 goes.
key ctrl+z
expect_book "$(book_of Sheet1 '"0,1":"abc","0,2":"xy","0,4":"=1+2","1,0":"k"')"
key ctrl+y
expect_book "$(book_of Sheet1 '"0,1":"abc","0,2":"xy","0,4":"=1+2","1,0":"k","3,8":"n"')"

# The command palette: its filter and its argument prompt undo their typing too. "Delete" undone
# leaves an empty filter, so "Rename sheet" finds the rename; in its prompt "Costs", two
# Backspaces, "x" and two undos give back "Costs".
key ctrl+k
typed Delete
key ctrl+z
typed "Rename sheet"
sleep 0.3
key Return
key ctrl+a
typed Costs
key BackSpace
key BackSpace
typed x
key ctrl+z
key ctrl+z
key Return
expect_book "$(book_of Costs '"0,1":"abc","0,2":"xy","0,4":"=1+2","1,0":"k","3,8":"n"')"
echo ok
