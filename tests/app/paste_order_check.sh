#!/bin/bash
# Keys keep their order around a paste, in a real window on a private Xvfb, the cells read from the
# saved workbook with the reference library:
# - a new workbook, Control+V at A1 (a holder answering in 1 s), Control+Q 100 ms later: the paste
#   lands, is saved, and the next start holds it;
# - at A7 "ab", Control+V (300 ms holder), "cd", Return: "ab" + the pasted text + "cd"; at A9 "x",
#   Control+V and at once Return: "x" + the pasted text; with xclip holding the text (a quick
#   holder) the same keys give the same cells;
# - Control+Q while a holder never answers: the quit waits for the read's own deadline, keeps the
#   edit typed before the press, and names the paste on stderr.
# usage: paste_order_check.sh PLENKO PEER_DIR HOLDER
set -u
plenko="$1"
peer="$2"
holder_bin="$3"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"

# Control+Q while the paste waits: it lands before the last save.
start_plenko
hold slow "landed" 1000
click_cell 0 0
xdotool key ctrl+v
sleep 0.1
xdotool key ctrl+q
expect_exit_0
expect_book '[{"name":"Sheet1","cells":{"0,0":"landed"}}]'
grep -q "not made" "$dir/err" && fail "a paste that landed was named at the quit"

# The next start: every later save still holds A1.
start_plenko
book_with() { echo "[{\"name\":\"Sheet1\",\"cells\":{\"0,0\":\"landed\"$1}}]"; }

# Typed after the press: after the pasted text.
hold slow "P" 300
click_cell 0 6
xdotool type --delay 30 "ab"
xdotool key ctrl+v
xdotool type --delay 30 "cd"
xdotool key Return
expect_book "$(book_with ',"0,6":"abPcd"')"

# Return at once: the pasted text is committed with the cell.
hold slow "Q" 300
click_cell 0 8
xdotool type --delay 30 "x"
xdotool key --delay 0 ctrl+v Return
expect_book "$(book_with ',"0,6":"abPcd","0,8":"xQ"')"

# A holder that answers at once: the same keys, the same cells.
hold xclip "R"
click_cell 1 6
xdotool type --delay 30 "ab"
xdotool key ctrl+v
xdotool type --delay 30 "cd"
xdotool key Return
click_cell 1 8
xdotool type --delay 30 "x"
xdotool key --delay 0 ctrl+v Return
expect_book "$(book_with ',"0,6":"abPcd","0,8":"xQ","1,6":"abRcd","1,8":"xR"')"

# Control+Q while the holder never answers: the edit is kept, the paste named.
hold slow "never" 30000
click_cell 2 0
xdotool type --delay 30 "q"
xdotool key ctrl+v
sleep 0.1
start=$(date +%s%N)
xdotool key ctrl+q
expect_exit_0
took=$((($(date +%s%N) - start) / 1000000))
echo "the quit took $took ms"
[ "$took" -lt 5000 ] || fail "the quit waited $took ms on a holder that never answers"
expect_book "$(book_with ',"0,6":"abPcd","0,8":"xQ","1,6":"abRcd","1,8":"xR","2,0":"q"')"
grep -q "^The paste into the edit of C1 was not made before the quit: " "$dir/err" ||
    fail "the paste that could not land was not named on stderr"
echo "paste order check passed"
