#!/bin/bash
# Plenko in a real window on a private Xvfb with fresh XDG folders: cells typed with the keyboard
# are saved to the workbook file, which the reference Automerge library reads; a second start on
# the same folders loads the file, and a further edit is saved beside the earlier cells.
# usage: window_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

start_plenko
# A1 lies just right of the row numbers and below the toolbar, the formula row and the column letters.
xdotool mousemove --window "$win" 100 125 click 1
xdotool type --delay 40 "12"
xdotool key Return
xdotool type --delay 40 "=A1*2"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2"}}]'

kill "$app"
wait "$app" 2>/dev/null
start_plenko
xdotool key Down Down
xdotool type --delay 40 "=A2+1"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2","0,2":"=A2+1"}}]'
ls "$XDG_DATA_HOME/orvu/plenko" | grep -v '^workbook.automerge$' | grep . && fail "files left beside the workbook"
echo ok
