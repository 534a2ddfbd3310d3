#!/bin/bash
# The sheet list on the real program under Xvfb, seen by an assistive-technology client (the tabs'
# names, extents and selection) and in the saved workbook read by the reference Automerge library:
# a rename, its undo and redo; "Move left" from the tab menu, after which the moved tab has its own
# width; a delete and its undo; a second "Sheet3" from the add button; a CSV whose sheet name exists
# imported through the desktop portal's chooser (the fake one), and its undo. After each change every
# sheet has its own tab on the strip and exactly the active one is selected.
# usage: dbus-run-session -- sheets_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"
export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
export FAKE_CHOOSER_ANSWER="$dir/answer"
: >"$FAKE_CHOOSER_ANSWER"
/usr/bin/python3 "$here/fake_chooser.py" &
pids+=($!)
for name in org.a11y.Bus org.freedesktop.portal.Desktop; do
    for _ in $(seq 100); do
        dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true && break
        sleep 0.1
    done
done

# Waits until the JavaScript condition $2 holds over `s`, the JSON that the command $1 prints.
wait_for() {
    got=""
    for _ in $(seq 100); do
        got="$($1 2>&1)"
        node -e 'const s = JSON.parse(process.argv[1]); process.exit(('"$2"') ? 0 : 1);' "$got" \
            2>/dev/null && return 0
        sleep 0.1
    done
    fail "$1 gives '$got', expected $2"
}
book_json() { [ -s "$book" ] && node "$peer/workbook_cells.js" "$book"; }
tabs_json() { /usr/bin/python3 "$here/atspi_check.py" tabs; }
expect_book() { wait_for book_json "$1"; }
# The saved sheets' names, in order, and the strip showing them: one tab each with the sheet's name,
# laid out left to right without overlapping, none of them empty, and exactly one selected.
expect_sheets() {
    expect_book "JSON.stringify(s.map((x) => x.name)) === '$1'"
    wait_for tabs_json "JSON.stringify(s.map((t) => t.name)) === '$1' &&
        s.every((t, i) => t.w >= 48 && t.h > 0 && (i === 0 || s[i - 1].x + s[i - 1].w <= t.x)) &&
        s.filter((t) => t.selected).length === 1 && s[$2].selected"
}
key() {
    xdotool key "$1"
    sleep 0.4
}
palette() { # runs the palette command $1 on the sheet on screen; $2, when given, is its argument
    key ctrl+k
    xdotool type --delay 40 "$1"
    sleep 0.4
    key Return
    if [ $# -gt 1 ]; then
        key ctrl+a
        xdotool type --delay 40 "$2"
        key Return
    fi
}
tab_field() { # the field $2 of the tab named $1
    tabs_json | node -e 'const t = JSON.parse(require("fs").readFileSync(0)).find((t) => t.name === process.argv[1]);
        console.log(Math.round(t[process.argv[2]]));' "$1" "$2"
}

start_plenko
# The window's origin on the screen, so the tabs' screen extents become window positions.
read -r wx wy < <(xdotool getwindowgeometry --shell "$win" | sed -n 's/^[XY]=//p' | paste -sd' ')
xdotool mousemove --window "$win" 100 125 click 1
sleep 0.4
xdotool type --delay 40 "one"
key Return
expect_book 's.length === 1 && s[0].cells["0,0"] === "one"'

# A second sheet from the add button, on screen, renamed from the palette; undo and redo the rename.
/usr/bin/python3 "$here/atspi_check.py" add || fail "adding a sheet through its button"
expect_sheets '["Sheet1","Sheet2"]' 1
xdotool type --delay 40 "two"
key Return
palette "Rename sheet" "Quarterly summary"
expect_sheets '["Sheet1","Quarterly summary"]' 1
key ctrl+z
expect_sheets '["Sheet1","Sheet2"]' 1
key ctrl+y
expect_sheets '["Sheet1","Quarterly summary"]' 1

# Move left from the tab's menu (opened with the right button; "Move left" is its fourth row, the
# menu's bottom edge just above the tab): the long name now first, at its own width.
short_w="$(tab_field Sheet1 w)"
x=$(($(tab_field "Quarterly summary" x) - wx + 20))
y=$(($(tab_field "Quarterly summary" y) - wy))
xdotool mousemove --window "$win" "$x" $((y + 10)) click 3
sleep 0.4
xdotool mousemove --window "$win" $((x + 20)) $((y - 134)) click 1
sleep 0.4
expect_sheets '["Quarterly summary","Sheet1"]' 0
wait_for tabs_json "s[0].w > $short_w + 40 && s[1].w === $short_w"
expect_book 's[0].cells["0,0"] === "two" && s[1].cells["0,0"] === "one"'

# A third sheet, then the long-named one deleted and brought back by undo with its cell, deleted again.
/usr/bin/python3 "$here/atspi_check.py" add || fail "adding a third sheet"
expect_sheets '["Quarterly summary","Sheet1","Sheet3"]' 2
xdotool mousemove --window "$win" $((x + 20)) $((y + 10)) click 1
sleep 0.4
expect_sheets '["Quarterly summary","Sheet1","Sheet3"]' 0
palette "Delete sheet"
expect_sheets '["Sheet1","Sheet3"]' 0
key ctrl+z
expect_sheets '["Quarterly summary","Sheet1","Sheet3"]' 0
expect_book 's[0].cells["0,0"] === "two" && s[1].cells["0,0"] === "one"'
key ctrl+y
expect_sheets '["Sheet1","Sheet3"]' 0

# Two sheets, one of them Sheet3: the add button makes a second "Sheet3".
/usr/bin/python3 "$here/atspi_check.py" add || fail "adding a second Sheet3"
expect_sheets '["Sheet1","Sheet3","Sheet3"]' 2

# A CSV named after an existing sheet, imported from the File menu through the chooser: a second
# "Sheet1" with its cells. Its undo takes that sheet away and leaves everything else as it was.
whole() { # the whole document as the reference library reads it
    NODE_PATH="$peer/node_modules" node -e 'const A = require("@automerge/automerge");
        console.log(JSON.stringify(A.load(new Uint8Array(require("fs").readFileSync(process.argv[1])))));' "$book"
}
before="$(whole)"
mkdir -p "$dir/csv"
printf 'x,1\ny,2\n' >"$dir/csv/Sheet1.csv"
echo "$dir/csv/Sheet1.csv" >"$FAKE_CHOOSER_ANSWER"
xdotool mousemove --window "$win" 40 22 click 1
sleep 0.3
xdotool mousemove --window "$win" 100 95 click 1
wait_for book_json 's.length === 4 && s[3].name === "Sheet1" && s[3].cells["0,0"] === "x" && s[3].cells["1,1"] === "2"'
wait_for tabs_json "s.length === 4 && s.every((t, i) => t.w >= 48 && (i === 0 || s[i - 1].x + s[i - 1].w <= t.x)) &&
    s.filter((t) => t.selected).length === 1"
key ctrl+z
expect_sheets '["Sheet1","Sheet3","Sheet3"]' 2
after="$(whole)"
[ "$after" = "$before" ] || fail "the import's undo changed more than its sheet: '$before' became '$after'"
echo ok
