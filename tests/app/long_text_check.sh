#!/bin/bash
# A 30,000-character text in a real window on a private Xvfb: pasted from the X clipboard into A1,
# then an edit beside it and an edit of the text itself, each of which must reach the saved file
# (read by the reference Automerge library) within 3 s; with the long cell selected or open in the
# editor the idle program must use less than a fifth of a core. Then a TEXT formula asking for 500
# decimals is typed beside it, and the window must survive it.
# usage: long_text_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

click_cell() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")"
    sleep 0.1
    xdotool click 1
    sleep 0.4
}

start_plenko

export LONG="$(node -e 'let s = ""; for (let i = 0; s.length < 30000; ++i) s += "word" + (i % 97) + " "; process.stdout.write(s.slice(0, 30000))')"
printf "%s" "$LONG" | xclip -i -selection clipboard -quiet 2>/dev/null &
pids+=($!)
sleep 0.5
click_cell 0 0
xdotool key ctrl+v
expect_within 'c["0,0"] === process.env.LONG' 100

# With A1 selected, an edit beside it lands within 3 s. The long text widened column A, so the
# keys move between cells.
xdotool key Right
sleep 0.2
xdotool type --delay 40 "5"
xdotool key Return
expect_within 'c["1,0"] === "5"' 30

# Idle with the long cell selected: CPU time over 3 s stays under a fifth of a core.
xdotool key Up Left
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
t0=$(ticks)
sleep 3
used=$(($(ticks) - t0))
hz=$(getconf CLK_TCK)
[ $((used * 5)) -lt $((hz * 3)) ] || fail "idle with the long cell selected used $used ticks in 3 s"

# The same with the long text open in the editor (F2 opens it with the caret at its end).
xdotool key F2
sleep 1
t0=$(ticks)
sleep 3
used=$(($(ticks) - t0))
[ $((used * 5)) -lt $((hz * 3)) ] || fail "idle with the long cell in the editor used $used ticks in 3 s"

# Editing the long text itself lands within 3 s.
xdotool type --delay 40 "Z"
xdotool key Return
expect_within 'c["0,0"] === process.env.LONG + "Z"' 30

# And an edit beside it afterwards.
xdotool key Up Right Right
sleep 0.2
xdotool type --delay 40 "6"
xdotool key Return
expect_within 'c["2,0"] === "6" && c["0,0"] === process.env.LONG + "Z"' 30

# A formula whose TEXT code asks for 500 decimals: the window shows it and goes on, and the saved
# file holds the formula; an edit after it still lands.
export CODE_FORMULA='=TEXT(1.5,"0."&REPT("0",500))'
xdotool key Up Right
sleep 0.2
xdotool type --delay 40 "$CODE_FORMULA"
xdotool key Return
expect_within 'c["3,0"] === process.env.CODE_FORMULA' 60
sleep 1
kill -0 "$app" 2>/dev/null || fail "the window ended after the 500-decimal TEXT formula"
xdotool key Up Right
sleep 0.2
xdotool type --delay 40 "7"
xdotool key Return
expect_within 'c["4,0"] === "7" && c["3,0"] === process.env.CODE_FORMULA' 30
echo "long text check passed"
