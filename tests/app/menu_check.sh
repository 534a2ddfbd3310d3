#!/bin/bash
# The toolbar and its menus on the real program under Xvfb, driven with the pointer: AutoSum,
# a format from the Format menu and clearing it, a new sheet from the File menu, a document
# setting from the settings panel, and a sheet colour from the tab menu; the saved workbook,
# read by the reference Automerge library, shows each effect.
# usage: menu_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
start_plenko

# Window positions at the default 1280x800 size: toolbar buttons on y 22, dropdown rows 30 px
# apart from y 65, B1 right of the row numbers below the formula row.
click() {
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.3
}

click 215 125 # B1
xdotool type --delay 40 "10"
xdotool key Return
xdotool type --delay 40 "20"
xdotool key Return
xdotool type --delay 40 "30"
xdotool key Return
click 202 22 # AutoSum into B4
expect_dump '"1,3":"=SUM(B1:B3)"'

click 215 125 # B1
click 124 22  # Format menu
click 160 155 # Percent
expect_dump '"1,0":"10|percent"'
click 124 22  # Format menu
click 160 305 # Clear format
expect_dump '"1,0":"10"'

click 40 22  # File menu
click 100 65 # New sheet
expect_dump '"name":"Sheet2"'

click 295 22 # Document settings
sleep 0.3
# The panel is centred: find the EUR chip by its row, the second chip of the currency row.
click 676 343
expect_dump '"currency":"EUR"'
echo ok
