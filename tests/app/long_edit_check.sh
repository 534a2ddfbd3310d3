#!/bin/bash
# A long cell edit in a real window on a private Xvfb, with an accessibility bus. Keys typed at the
# start of an open edit of 32,000 bytes show about as soon as in a short edit: each is timed from
# xdotool's press to the edited row's pixels changing (read from the X server), and the medians
# are compared in the same run. Then 4 MB held by xclip and pasted into an open edit is refused
# with a status message an assistive-technology client (pyatspi) reads, the edit intact: committed,
# it reaches the saved workbook (read by the reference Automerge library) as it was typed.
# usage: dbus-run-session -- long_edit_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done

# Waits at most 10 s until the node expression $1 holds of the first sheet's cells (`c`, keyed
# "col,row").
expect_cells() {
    local got=""
    for _ in $(seq 100); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            node -e 'const c = JSON.parse(process.argv[1])[0].cells; process.exit(eval(process.argv[2]) ? 0 : 1)' \
                "$got" "$1" 2>/dev/null && return 0
        fi
        sleep 0.1
    done
    fail "saved workbook does not satisfy $1"
}

xclip_pid=""
hold_clipboard() {
    [ -n "$xclip_pid" ] && kill "$xclip_pid" 2>/dev/null
    xclip -i -selection clipboard -quiet "$1" >/dev/null 2>&1 &
    xclip_pid=$!
    pids+=($xclip_pid)
    sleep 0.5
}

select_cell() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1
    sleep 0.3
}

# The median time (ms) of 15 keys typed at the start of the edit open in row $1, over that row.
latency() {
    local y0=$((GRID_TOP + COL_HEADER + ROW_H * $1)) WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$win")"
    /usr/bin/python3 "$here/key_latency.py" "$win" "$ROW_HEADER" "$y0" "$WIDTH" $((y0 + ROW_H)) x 15 ||
        fail "timing keys in row $1"
}

start_plenko
export LONG="$(node -e 'let s = ""; for (let i = 0; s.length < 32000; ++i) s += "word" + (i % 97) + " "; process.stdout.write(s.slice(0, 32000))')"
printf "%s" "$LONG" >"$dir/long.txt"
hold_clipboard "$dir/long.txt"
select_cell 0 0
xdotool key ctrl+v
expect_cells 'c["0,0"] === process.env.LONG'
select_cell 0 2
xdotool type --delay 40 "short"
expect_cells 'c["0,0"] === process.env.LONG' # typing opened the edit; nothing else was written

# The short edit in A3, then the long one in A1, each typed into at its start.
xdotool key Home
short=$(latency 2)
xdotool key Escape
select_cell 0 0
xdotool key F2 Home
long=$(latency 0)
xdotool key Escape
echo "median key to pixels: short edit $short ms, 32,000-byte edit $long ms"
# Generous: a frame that laid out the whole text took several times a short one.
[ "$long" -le $((2 * short + 50)) ] || fail "a key in the long edit took $long ms, in a short one $short ms"

# 4 MB into an open edit of B1: refused, said, and the edit kept. The long text widened column A,
# so B1 is reached by key.
head -c 4194304 /dev/zero | tr '\0' 'y' >"$dir/big.txt"
hold_clipboard "$dir/big.txt"
xdotool key Right
sleep 0.2
xdotool type --delay 40 "kept"
xdotool key ctrl+v
/usr/bin/python3 "$here/atspi_check.py" status \
    "The pasted text would make the cell longer than the 32768 bytes a cell holds; nothing was pasted" ||
    fail "the refused paste's message"
kill -0 "$app" 2>/dev/null || fail "the window ended after the 4 MB paste"
xdotool type --delay 40 "!"
xdotool key Return
expect_cells 'c["1,0"] === "kept!" && c["0,0"] === process.env.LONG'
grep -q "CRITICAL" "$dir/err" && fail "GLib criticals"
echo "long edit check passed"
