#!/bin/bash
# The command palette as the workbook's search on the real program under Xvfb: a typed value is
# found with Control+K and its text, Enter goes to its cell and typing lands there; a formula is
# found the same way by its displayed value; each landing is read back from the saved file by the
# reference Automerge library. Last, a command run from the palette that validation refuses shows
# its message: the status pill's pixels match those the same refusal from the Format menu showed;
# and a failed import's message stays in the pill.
# usage: search_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"
start_plenko

# Opens the palette, searches, waits for the answer and runs the first row.
search_and_enter() {
    xdotool key ctrl+k
    sleep 0.3
    xdotool type --delay 40 "$1"
    sleep 0.6
    xdotool key Return
    sleep 0.4
}

# A1 gets a word, A2 a formula showing 42; the cursor then leaves both.
xdotool type --delay 40 "Zebra17"
xdotool key Return
xdotool type --delay 40 "=6*7"
xdotool key Return
xdotool key Right Right Down Down Down
expect_dump '"0,0":"Zebra17' '"0,1":"=6*7"'

search_and_enter "zebra17"
xdotool type --delay 40 "found"
xdotool key Return
expect_dump '"0,0":"found' '"0,1":"=6*7"'

search_and_enter "42" # the formula's displayed value; nothing else shows 42
xdotool type --delay 40 "seen"
xdotool key Return
expect_dump '"0,0":"found' '"0,1":"seen'

# The refusal: with the whole grid selected, "Format as percent" has too many cells for one action.
pill() { # digest of the lower right quarter of the window, where the status pill shows
    xwd -silent -id "$win" >"$dir/shot.xwd" || fail "xwd could not dump the window"
    python3 "$here/xwd_region.py" "$dir/shot.xwd" 640 400 1280 770
}
xdotool key ctrl+g
sleep 0.3
xdotool type --delay 40 "A1:XFD1048576"
xdotool key Return
sleep 0.3
xdotool mousemove --window "$win" 124 22 click 1 # Format menu
sleep 0.3
xdotool mousemove --window "$win" 160 155 click 1 # Percent
sleep 0.5
from_menu="$(pill)"
xdotool key ctrl+shift+f # "Showing formulas"
sleep 0.3
xdotool key ctrl+shift+f # "Showing results"
sleep 0.5
other="$(pill)"
[ "$from_menu" != "$other" ] || fail "the status pill did not change between two messages"
search_and_enter "as percent"
from_palette="$(pill)"
[ "$from_palette" = "$from_menu" ] || fail "the palette's refusal did not show as the menu's did"
expect_dump '"0,0":"found' '"0,1":"seen'
node "$peer/workbook_dump.js" "$book" | grep -q percent && fail "a refused format was written"

# An import that fails, run from the palette with a path: its message stands in the pill well past
# the time a routine message shows, until the next action.
printf 'no archive here' >"$dir/broken.xlsx"
search_and_enter "import excel workbook"
xdotool type --delay 20 "$dir/broken.xlsx"
xdotool key Return
sleep 1
failed="$(pill)"
[ "$failed" != "$from_palette" ] || fail "the failed import showed no message"
sleep 4
[ "$(pill)" = "$failed" ] || fail "the failed import's message did not stay"
echo ok
