#!/bin/bash
# Plenko in a real window on a private Xvfb with fresh XDG folders: cells typed with the keyboard
# are saved to the workbook file, which the reference Automerge library reads; a second start on
# the same folders loads the file, and a further edit is saved beside the earlier cells.
# usage: window_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
dir="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- stderr ---"
    cat "$dir/err" 2>/dev/null
    exit 1
}

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$dir/display")"
export SDL_VIDEODRIVER=x11
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config"
mkdir -p "$HOME"
book="$XDG_DATA_HOME/orvu/plenko/workbook.automerge"

# Starts Plenko and waits until its window shows the open workbook (the title is the sheet name).
start() {
    "$plenko" >"$dir/out" 2>"$dir/err" &
    app=$!
    pids+=($app)
    win=""
    for _ in $(seq 400); do
        for w in $(xdotool search --pid "$app" 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Sheet1" ] && win="$w"
        done
        [ -n "$win" ] && break
        sleep 0.05
    done
    [ -n "$win" ] || fail "no window titled Sheet1"
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.5
}

# Waits until the saved workbook, read by the reference library, holds the JSON given.
expect_book() {
    got=""
    for _ in $(seq 200); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            [ "$got" = "$1" ] && return 0
        fi
        sleep 0.1
    done
    fail "workbook holds '$got', expected '$1'"
}

start
# A1 lies just right of the row numbers and below the toolbar, the formula row and the column letters.
xdotool mousemove --window "$win" 100 125 click 1
xdotool type --delay 40 "12"
xdotool key Return
xdotool type --delay 40 "=A1*2"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2"}}]'

kill "$app"
wait "$app" 2>/dev/null
start
xdotool key Down Down
xdotool type --delay 40 "=A2+1"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2","0,2":"=A2+1"}}]'
ls "$XDG_DATA_HOME/orvu/plenko" | grep -v '^workbook.automerge$' | grep . && fail "files left beside the workbook"
echo ok
