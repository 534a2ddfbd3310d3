#!/bin/bash
# Keys in a real window on a private Xvfb, checked in the saved file read by the reference Automerge
# library:
# - keys held with Control or Super that nothing binds type nothing into a cell edit, the formula
#   bar or the name box: "Total", Control+S, Control+E, Return stores "Total";
# - 15 MB on the clipboard (xclip) pasted into the command palette and into the name box is refused
#   there, and the keys after it (typing and BackSpace in the field, Escape, typing into a cell)
#   still answer at once: the typed cell is saved within a few seconds, the script's own pauses
#   included, where a field holding the whole text took seconds a key; the program's peak memory
#   grows by less than 150 MB;
# - with the US International layout, typed text is what its dead keys compose: "don", dead acute,
#   space, "t" stores "don't"; dead acute, "e" stores "é"; dead acute twice stores "´", also in a
#   cell that was not being edited; BackSpace after "👩‍💻" or "👍🏽" leaves none of it, in a cell and
#   in the palette's prompt for a sheet's new name.
# usage: keys_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"

click_cell() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")"
    sleep 0.1
    xdotool click 1
    # Two presses on one cell in quick succession would edit it.
    sleep 0.4
}


now_ms() { echo $(($(date +%s%N) / 1000000)); }
hwm() { awk '/^VmHWM/ {print $2}' "/proc/$app/status"; }

start_plenko

# 1. Shortcuts nobody binds, in a cell edit, the formula bar and the name box.
click_cell 0 0
xdotool type --delay 40 "Total"
xdotool key ctrl+s ctrl+e ctrl+b ctrl+shift+j ctrl+1 super+s
xdotool key Return
expect_within 'c["0,0"] === "Total"' 100

# The formula bar (the middle of the formula row) edits B1.
click_cell 1 0
xdotool mousemove --window "$win" 500 $((GRID_TOP - 20))
xdotool click 1
sleep 0.3
xdotool type --delay 40 "Sum"
xdotool key ctrl+s ctrl+e ctrl+shift+j
xdotool key Return
expect_within 'c["0,0"] === "Total" && c["1,0"] === "Sum"' 100

# The name box: "C3" with shortcuts after it still goes to C3.
xdotool key ctrl+g
sleep 0.3
xdotool type --delay 40 "C3"
xdotool key ctrl+s ctrl+e ctrl+b
xdotool key Return
sleep 0.3
xdotool type --delay 40 "here"
xdotool key Return
expect_within 'c["2,2"] === "here"' 100
echo "shortcut keys typed nothing"

# 2. 15 MB of words on the clipboard, pasted into the palette's query and into the name box.
node -e 'let s = ""; for (let i = 0; s.length < 15 * 1024 * 1024; ++i) s += "word" + (i % 997) + " "; process.stdout.write(s.slice(0, 15 * 1024 * 1024))' \
    >"$dir/clip.txt"
xclip -i -selection clipboard -quiet "$dir/clip.txt" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

row=4
for field in palette namebox; do
    click_cell 0 "$row"
    if [ "$field" = palette ]; then xdotool key ctrl+k; else xdotool key ctrl+g; fi
    sleep 0.5
    before=$(hwm)
    xdotool key ctrl+v
    # The transfer of 15 MB, on whichever thread it runs, is not what is timed here.
    sleep 4
    kill -0 "$app" 2>/dev/null || fail "the window ended after the paste into the $field"
    t0=$(now_ms)
    xdotool key BackSpace
    xdotool type --delay 40 "ab"
    xdotool key BackSpace Escape
    click_cell 1 "$row"
    xdotool type --delay 40 "ok$row"
    xdotool key Return
    expect_within "c[\"1,$row\"] === \"ok$row\"" 300
    elapsed=$(($(now_ms) - t0))
    # About a second of it is the script's own pauses and typing.
    [ "$elapsed" -lt 4500 ] || fail "the keys after the paste into the $field took $elapsed ms to land"
    grown=$(($(hwm) - before))
    [ "$grown" -lt $((150 * 1024)) ] || fail "peak memory grew by $grown kB with the paste into the $field"
    echo "$field: keys after the paste landed in $elapsed ms; peak memory grew by $grown kB"
    row=$((row + 2))
done
# 3. The US International layout. The server goes back to its own layout whenever its last client
# leaves, so the layout is set while Plenko is connected; the X input method composes its dead keys.
setxkbmap -layout us -variant intl || fail "setxkbmap failed"
xkbcomp "$DISPLAY" "$dir/keymap.xkb" 2>/dev/null
grep -q "dead_acute" "$dir/keymap.xkb" || fail "the server did not take the US International layout"
sleep 0.3
click_cell 3 0
xdotool type --delay 40 "don"
xdotool key --delay 40 dead_acute space t Return
sleep 0.2
xdotool key --delay 40 dead_acute e Return
# Cell D3 is not being edited: the composition starts its edit.
sleep 0.2
xdotool key --delay 40 dead_acute dead_acute Return

# The first sheet's name and its cell $1 ("col,row") in the saved workbook, as JSON.
book_now() {
    node -e 'const s = JSON.parse(process.argv[1])[0]; console.log(JSON.stringify([s.name, s.cells[process.argv[2]]]))' \
        "$(node "$peer/workbook_cells.js" "$book" 2>/dev/null)" "$1" 2>/dev/null
}
# Waits up to 5 s for book_now $1 to print $2.
book_shows() {
    for _ in $(seq 50); do
        [ "$(book_now "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# xdotool types an emoji through a spare keycode it binds for the moment, and a press the window
# reads after that binding is undone types nothing: so the emoji are typed slowly, and stored and
# checked whole before BackSpace is tried on them (F2 edits a cell with the caret at its end).
coder="👩‍💻"
thumb="👍🏽"
row=3
for text in "a$coder" "c$thumb"; do
    for attempt in 1 2 3; do
        click_cell 3 "$row"
        xdotool type --delay 200 "$text"
        xdotool key Return
        book_shows "3,$row" "[\"Sheet1\",\"$text\"]" && break
        [ "$attempt" = 3 ] && fail "xdotool could not type $text: $(book_now "3,$row")"
    done
    row=$((row + 1))
done
click_cell 3 3
xdotool key F2 BackSpace b Return
click_cell 3 4
xdotool key F2 BackSpace d Return
expect_within 'c["3,0"] === "don\x27t" && c["3,1"] === "\u00e9" && c["3,2"] === "\u00b4" && c["3,3"] === "ab" && c["3,4"] === "cd"' 100

# The fields go through the framework's own editor: the sheet named "S👩‍💻" in the palette's prompt,
# then in the tab's rename End, BackSpace, dead acute twice and "x" give "S´x".
rename_sheet() {
    xdotool key ctrl+k
    sleep 0.3
    xdotool type --delay 40 "Rename sheet"
    sleep 0.3
    xdotool key Return
    sleep 0.3
}
for attempt in 1 2 3; do
    rename_sheet
    xdotool key ctrl+a
    xdotool type --delay 200 "S$coder"
    xdotool key Return
    book_shows "3,3" "[\"S$coder\",\"ab\"]" && break
    [ "$attempt" = 3 ] && fail "xdotool could not type S$coder: $(book_now 3,3)"
done
# The tab's own rename starts from the name (selected).
xdotool mousemove --window "$win" 40 785 click 3
sleep 0.4
xdotool mousemove --window "$win" 50 544 click 1
sleep 0.4
xdotool key End BackSpace
xdotool key --delay 40 dead_acute dead_acute x Return
book_shows "3,3" '["S´x","ab"]' || fail "the renamed sheet: $(book_now 3,3)"
echo "dead keys typed what they composed; BackSpace took whole emoji"
echo "keys check passed"
