#!/bin/bash
# Pastes while the clipboard's holder takes its time, in a real window on a private Xvfb, the cells
# read from the saved workbook with the reference library:
# - a holder answering in 1.9 s, Control+V at A5, then the keys to C1 and "ok" Return: C1 is saved
#   within 1.5 s of the Control+V, before the holder answered; the paste then lands at A5, never
#   at C1, and Control+Z undoes it alone;
# - "ctrl+v Down ctrl+v Down ctrl+v" with no delay, xclip holding a word: three cells pasted; the
#   same with a copy of the program's own; a holder answering in 300 ms with the keys 100 ms
#   apart: three pastes;
# - twenty presses within a second on a 1.9 s holder: one request to the holder, one paste;
# - Escape while the holder takes its time: nothing pasted, and a later paste works.
# usage: slow_paste_check.sh PLENKO PEER_DIR HOLDER
set -u
plenko="$1"
peer="$2"
holder_bin="$3"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"

click_cell() { xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1; sleep 0.3; }
since() { echo $((($(date +%s%N) - $1) / 1000000)); }

start_plenko

# The paste aimed at A5 while the user goes on to C1.
hold slow "late" 1900
click_cell 0 4
start=$(date +%s%N)
xdotool key ctrl+v
xdotool key --delay 30 Up Up Up Up Right Right
xdotool type --delay 30 "ok"
xdotool key Return
# Only C1: the holder has not answered yet.
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok"}}]'
took=$(since "$start")
echo "C1 saved $took ms after the Control+V aimed at A5"
[ "$took" -lt 1500 ] || fail "C1 was saved $took ms after the Control+V, not within 1.5 s"
expect_book '[{"name":"Sheet1","cells":{"0,4":"late","2,0":"ok"}}]'
echo "the paste landed at A5 $(since "$start") ms after the Control+V"
xdotool key ctrl+z
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok"}}]'

# Paste, Down, paste, Down, paste with no delay: xclip, then a copy of our own.
hold xclip "word"
click_cell 4 0
xdotool key --delay 0 ctrl+v Down ctrl+v Down ctrl+v
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word"}}]'
click_cell 2 0
xdotool key ctrl+c
sleep 0.3
click_cell 5 0
xdotool key --delay 0 ctrl+v Down ctrl+v Down ctrl+v
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word","5,0":"ok","5,1":"ok","5,2":"ok"}}]'

# A holder answering in 300 ms, the keys 100 ms apart: each paste reads once the one before is over.
hold slow "mid" 300
click_cell 6 0
xdotool key --delay 100 ctrl+v Down ctrl+v Down ctrl+v
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word","5,0":"ok","5,1":"ok","5,2":"ok","6,0":"mid","6,1":"mid","6,2":"mid"}}]'
requests=$(grep -c request "$dir/holder.out")
[ "$requests" = 3 ] || fail "three pastes asked the 300 ms holder $requests times"

# Twenty presses in a row on a 1.9 s holder: one request, one paste.
hold slow "once" 1900
click_cell 7 0
xdotool key --delay 20 --repeat 20 ctrl+v
sleep 2.5
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word","5,0":"ok","5,1":"ok","5,2":"ok","6,0":"mid","6,1":"mid","6,2":"mid","7,0":"once"}}]'
requests=$(grep -c request "$dir/holder.out")
[ "$requests" = 1 ] || fail "twenty presses in a row asked the holder $requests times"

# Escape while the holder takes its time: nothing is pasted when it answers.
hold slow "dropped" 1900
click_cell 8 0
xdotool key ctrl+v
sleep 0.6
xdotool key Escape
# Past the holder's answer and the save that a paste would have brought.
sleep 2.5
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word","5,0":"ok","5,1":"ok","5,2":"ok","6,0":"mid","6,1":"mid","6,2":"mid","7,0":"once"}}]'
grep -q request "$dir/holder.out" || fail "the holder was never asked"
# The read broken off leaves the clipboard readable.
hold xclip "again"
xdotool key ctrl+v
expect_book '[{"name":"Sheet1","cells":{"2,0":"ok","4,0":"word","4,1":"word","4,2":"word","5,0":"ok","5,1":"ok","5,2":"ok","6,0":"mid","6,1":"mid","6,2":"mid","7,0":"once","8,0":"again"}}]'
kill -0 "$app" 2>/dev/null || fail "the window ended"
echo "slow paste check passed"
