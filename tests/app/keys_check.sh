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
sleep 0.2
xdotool type --delay 40 "a👩‍💻"
xdotool key BackSpace
xdotool type --delay 40 "b"
xdotool key Return
sleep 0.2
xdotool type --delay 40 "c👍🏽"
xdotool key BackSpace
xdotool type --delay 40 "d"
xdotool key Return
expect_within 'c["3,0"] === "don\x27t" && c["3,1"] === "\u00e9" && c["3,2"] === "\u00b4" && c["3,3"] === "ab" && c["3,4"] === "cd"' 100
# A field (the palette's prompt for the sheet's new name) goes through the framework's own editor:
# "S👩‍💻", BackSpace, dead acute twice, "x" names the sheet "S´x".
xdotool key ctrl+k
sleep 0.3
xdotool type --delay 40 "Rename sheet"
sleep 0.3
xdotool key Return
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 40 "S👩‍💻"
xdotool key BackSpace
xdotool key --delay 40 dead_acute dead_acute x Return
got=""
for _ in $(seq 100); do
    got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
    [[ "$got" == '[{"name":"S´x",'* ]] && break
    sleep 0.1
done
[[ "$got" == '[{"name":"S´x",'* ]] || fail "the renamed sheet: ${got:0:200}"
echo "dead keys typed what they composed; BackSpace took whole emoji"
echo "keys check passed"
