#!/bin/bash
# Plenko heard through a real screen reader: Orca, headless (no speech server; what it would say
# is read from its debug log), on a private session bus with its own accessibility bus. Typed keys
# are echoed; a commit speaks the next cell; an undo's message is spoken, and read by Orca's
# status-bar command; caret moves in an edit speak the character at the caret and Shift+arrows the
# selected text, and flat review reads the edit's line; KP_Enter is Orca's Where Am I, says the
# cell's own row and leaves the cursor where it is; the palette's selected row is spoken as the
# filter is typed (with its place) and as arrows move it; a new sheet's name, a far Control+G jump
# and a failed import's message are spoken; Backspace in the name box speaks the removed character;
# stderr has no GLib criticals. Skips (status 77) when Orca is not installed or cannot start.
# usage: dbus-run-session -- orca_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
here="$(dirname "$0")"
command -v orca >/dev/null || { echo "SKIP: orca is not installed"; exit 77; }
# Orca refuses to start while another Orca of this user runs anywhere on the machine.
if pgrep -u "$(id -u)" -x orca >/dev/null || pgrep -u "$(id -u)" -f "orca-run" >/dev/null; then
    echo "SKIP: another Orca of this user is running"
    exit 77
fi
source "$here/xvfb_session.sh"
export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done

# Orca writes its log through a buffer: a copy of its launcher with the log line-buffered.
sed "s/debug.debugFile = open(args.debug_file, 'w')/debug.debugFile = open(args.debug_file, 'w', buffering=1)/" \
    "$(command -v orca)" >"$dir/orca-run"
grep -q "buffering=1" "$dir/orca-run" || { echo "SKIP: this Orca's launcher is not the one expected"; exit 77; }
log="$dir/orca.log"
fail() {
    echo "FAIL: $*"
    echo "--- what Orca said last ---"
    grep "SPEECH OUTPUT" "$log" 2>/dev/null | tail -n 15
    echo "--- stderr ---"
    cat "$dir/err" 2>/dev/null
    [ -n "${ORCA_CHECK_KEEP:-}" ] && cp "$log" "$ORCA_CHECK_KEEP"
    exit 1
}
# -d speech: no speech server (every utterance is still logged); no braille display either;
# -u: preferences of its own.
/usr/bin/python3 "$dir/orca-run" -d speech -d braille -u "$dir/orca-prefs" --debug-file "$log" >"$dir/orca-out" 2>&1 &
orca=$!
pids+=($orca)
ready=0
for _ in $(seq 600); do
    grep -q "ORCA: Starting registry" "$log" 2>/dev/null && { ready=1; break; }
    kill -0 "$orca" 2>/dev/null || break
    sleep 0.1
done
if [ $ready = 0 ]; then
    echo "SKIP: Orca did not start: $(tail -n 5 "$dir/orca-out" 2>/dev/null)"
    exit 77
fi

# Waits (up to 20 s) until Orca, after log line $1, says something matching the pattern $2.
said_after() {
    for _ in $(seq 400); do
        tail -n +"$1" "$log" | grep "SPEECH OUTPUT" | grep -q -- "$2" && return 0
        sleep 0.05
    done
    return 1
}
mark() { wc -l <"$log"; }
speech_after() { tail -n +"$1" "$log" | grep "SPEECH OUTPUT" | head -n 20; }

start_plenko
# The window comes up: its sheet and current cell are read.
said_after 1 "A1" || fail "Orca did not read the current cell when the window came up: $(speech_after 1)"
# Typing: Orca hears the keys and echoes them.
m=$(mark)
xdotool type --delay 150 "ab"
said_after "$m" "'a " && said_after "$m" "'b " || fail "typed keys were not echoed: $(speech_after "$m")"
grep -q "KEYBOARD_EVENT" "$log" || fail "Orca heard no key"
# Caret moves in the edit speak the character at the caret: in "abcd", Left says "d" and Home "a";
# Shift+Left and Shift+Home say the text they select.
xdotool type --delay 150 "cd"
sleep 0.5
m=$(mark)
xdotool key Left
said_after "$m" "SPEECH OUTPUT: 'd'" || fail "Left in \"abcd\" did not say d: $(speech_after "$m")"
m=$(mark)
xdotool key Home
said_after "$m" "SPEECH OUTPUT: 'a'" || fail "Home in \"abcd\" did not say a: $(speech_after "$m")"
xdotool key End
sleep 0.5
m=$(mark)
xdotool key shift+Left
said_after "$m" "SPEECH OUTPUT: 'd'" || fail "Shift+Left did not say the selected d: $(speech_after "$m")"
m=$(mark)
xdotool key shift+Home
said_after "$m" "SPEECH OUTPUT: 'abc'" || fail "Shift+Home did not say the selected abc: $(speech_after "$m")"
# Flat review (KP_Up, the keypad's 8) finds the edit's text as a line of the window and its word
# under the review cursor. (Orca speaks a reviewed line as a message, which it leaves out of its
# log without a speech server: its own account of the review is read instead.)
m=$(mark)
xdotool key KP_Up
reviewed=0
for _ in $(seq 400); do
    tail -n +"$m" "$log" | grep -q "FLAT REVIEW: Checking WORD: 'abcd' (0-4) \[text | Formula bar\]" && { reviewed=1; break; }
    sleep 0.05
done
[ $reviewed = 1 ] || fail "flat review did not find the edit's text: $(tail -n +"$m" "$log" | grep "FLAT REVIEW" | head -n 8)"
tail -n +"$m" "$log" | grep -q "FLAT REVIEW: 0 lines found" && fail "flat review found a text without lines"
xdotool key Escape

# KP_Enter is Orca's Where Am I: it is spoken, and the key never reaches the sheet (the cursor
# stays on A1, so Down goes to A2).
m=$(mark)
xdotool key KP_Enter
said_after "$m" "A1" || fail "Where Am I said nothing of A1: $(speech_after "$m")"
m=$(mark)
xdotool key Down
said_after "$m" "'A2" || fail "Down after KP_Enter did not land on A2: $(speech_after "$m")"

# A commit: Orca goes to the next cell.
xdotool type --delay 150 "5"
sleep 0.5
m=$(mark)
xdotool key Return
said_after "$m" "'A3\\." || fail "the commit did not speak the next cell: $(speech_after "$m")"
# The undo's message is spoken (the edit undone is A2's).
m=$(mark)
xdotool key ctrl+z
said_after "$m" "Undid" || fail "the undo's message was not spoken: $(speech_after "$m")"
# Orca's status-bar command (Orca modifier and KP_Enter twice) reads it too.
sleep 0.5
m=$(mark)
xdotool keydown KP_Insert
sleep 0.2
xdotool key --delay 120 KP_Enter KP_Enter
sleep 0.2
xdotool keyup KP_Insert
said_after "$m" "Undid [^']*status *bar" || fail "the status-bar command did not read the message: $(speech_after "$m")"

# Where Am I on C7 says its own row (each cell sits in a row object of its own), and the cursor
# stays on C7 (Down goes to C8).
xdotool key Right Right Down Down Down Down Down
said_after "$m" "'C7\\." || fail "the cursor did not reach C7: $(speech_after "$m")"
sleep 0.5
m=$(mark)
xdotool key KP_Enter
said_after "$m" "row 7 of" || fail "Where Am I on C7 did not say row 7: $(speech_after "$m")"
m=$(mark)
xdotool key Down
said_after "$m" "'C8" || fail "Down after Where Am I on C7 did not land on C8: $(speech_after "$m")"

# The palette: its query field, then the selected row as Down moves it.
m=$(mark)
xdotool key ctrl+k
said_after "$m" "Command palette" || fail "the palette was not announced: $(speech_after "$m")"
xdotool type --delay 100 "sheet"
sleep 0.5
m=$(mark)
xdotool key Down
said_after "$m" "[Ss]heet[^']*\.'" || fail "the palette's selected row was not spoken: $(speech_after "$m")"
xdotool key Escape
sleep 0.3
xdotool key ctrl+k
sleep 0.3
# Typing alone selects the row, which is spoken with its place among the matches. (Orca drops a
# selection change it takes up after a space, taking it for a toggle: the pause lets it take up
# the change that "new" makes before the space is typed.)
m=$(mark)
xdotool type --delay 150 "new"
sleep 1
xdotool type --delay 150 " sheet"
said_after "$m" "'New sheet\\." || fail "typing did not speak the palette's New sheet row: $(speech_after "$m")"
said_after "$m" " of [0-9]" || fail "the selected row's place was not spoken: $(speech_after "$m")"
# Its name prompt is a dialog too; the new sheet is entered by its name.
m=$(mark)
xdotool key Return
said_after "$m" "Name dialog" || fail "the name prompt was not spoken: $(speech_after "$m")"
xdotool key ctrl+a
xdotool type --delay 100 "Costs"
xdotool key Return
# The palette finds the new sheet by its name and opens it: its name is spoken.
sleep 0.5
xdotool key ctrl+k
sleep 0.3
xdotool type --delay 100 "Costs"
sleep 1
m=$(mark)
xdotool key Return
said_after "$m" "'Costs" || fail "the new sheet's name was not spoken: $(speech_after "$m")"

# A far jump through the name box reaches Orca at once: within 1 s of Orca hearing the Return key
# it has moved its focus to the new cell (timed on Orca's own log, so neither xdotool's start nor
# Orca's own speech generation, slow on a loaded machine, counts; a second jump is allowed, as one
# stall of a loaded machine is not the program's), and it then speaks the cell.
jump() {
    xdotool key ctrl+g
    sleep 0.5
    xdotool type --delay 50 "$1"
    sleep 0.3
    local m
    m=$(mark)
    xdotool key Return
    # Not spoken at all (within 20 s): a time no limit passes.
    said_after "$m" "'$1\\." || { echo 99999; return; }
    tail -n +"$m" "$log" | /usr/bin/python3 -c '
import sys
def at(line):
    h, m, s = line.split(" - ")[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)
key = moved = None
for line in sys.stdin:
    if key is None and "SPEECH OUTPUT" in line and "'"'"'return '"'"'" in line:
        key = at(line)
    elif key is not None and "Changing locusOfFocus" in line and "| " + sys.argv[1] + "]. " in line:
        moved = at(line)
        break
print(int((moved - key) * 1000) if key is not None and moved is not None else 99999)' "$1"
}
took=$(jump Z500)
echo "Orca was on Z500 ${took} ms after it heard Return"
if [ "$took" -ge 1000 ]; then
    took=$(jump C900)
    echo "Orca was on C900 ${took} ms after it heard Return"
    [ "$took" -lt 1000 ] || fail "a far jump reached Orca after ${took} ms (99999: not at all)"
fi

# A failed import (a missing file, through the palette's Import CSV prompt): its message is spoken.
xdotool key ctrl+k
sleep 0.3
xdotool type --delay 50 "import csv"
sleep 0.5
xdotool key Return
sleep 0.5
xdotool type --delay 20 "$dir/missing.csv"
m=$(mark)
xdotool key Return
said_after "$m" "cannot inspect missing.csv" || fail "the failed import's message was not spoken: $(speech_after "$m")"

# What is typed into the name box reaches Orca as the box's text: Backspace says the character it
# removed.
xdotool key ctrl+g
sleep 0.5
xdotool type --delay 150 "Z50"
sleep 0.5
m=$(mark)
xdotool key BackSpace
said_after "$m" "SPEECH OUTPUT: '0'" || fail "Backspace in the name box did not say 0: $(speech_after "$m")"
xdotool key Escape

grep -q "CRITICAL" "$dir/err" && fail "GLib criticals: $(grep CRITICAL "$dir/err" | head -n 3)"
echo ok
