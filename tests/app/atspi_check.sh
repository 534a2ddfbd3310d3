#!/bin/bash
# Plenko seen by assistive technology: on a private session bus with its own accessibility bus
# (at-spi-bus-launcher), a pyatspi client reads cells, the "Add sheet" button and the sheet tabs,
# the worksheet as a table (each cell's row and column) and the editable formula row, runs the
# button's action (the saved workbook, read by the reference library, gains a sheet; the status bar
# and its notification tell "Added sheet"), sees a value typed afterwards, hears typing as
# single-character changes with caret moves, counts the events of Page Down, and reads each
# editable text by characters, words, sentences and lines, with its selection and extents.
# Without an accessibility bus the program prints nothing.
# usage: dbus-run-session -- atspi_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"
export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
session_bus="$DBUS_SESSION_BUS_ADDRESS"

# No session bus, so no accessibility bus: the program runs as ever and says nothing.
unset DBUS_SESSION_BUS_ADDRESS
start_plenko
kill "$app"
wait "$app" 2>/dev/null
[ -s "$dir/out" ] && fail "printed without an accessibility bus: $(cat "$dir/out")"
[ -s "$dir/err" ] && fail "wrote to stderr without an accessibility bus"
export DBUS_SESSION_BUS_ADDRESS="$session_bus"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done

start_plenko
xdotool mousemove --window "$win" 100 125 click 1
xdotool type --delay 40 "12"
xdotool key Return
xdotool type --delay 40 "=A1*2"
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2"}}]'
/usr/bin/python3 "$here/atspi_check.py" inspect "A1=12" "A2=24 (input: =A1*2)" || fail "inspecting the tree"
/usr/bin/python3 "$here/atspi_check.py" table || fail "the worksheet as a table"
/usr/bin/python3 "$here/atspi_check.py" editable || fail "the editable formula row"
/usr/bin/python3 "$here/atspi_check.py" add || fail "adding a sheet through its button"
expect_book '[{"name":"Sheet1","cells":{"0,0":"12","0,1":"=A1*2"}},{"name":"Sheet2","cells":{}}]'
/usr/bin/python3 "$here/atspi_check.py" status "Added sheet" || fail "the status line"
xdotool type --delay 40 "Rent"
xdotool key Return
/usr/bin/python3 "$here/atspi_check.py" expect A1 Rent || fail "the typed value in the tree"
/usr/bin/python3 "$here/atspi_check.py" typing "xy" || fail "typing in a cell"
xdotool key Escape
/usr/bin/python3 "$here/atspi_check.py" pagedown 3 || fail "Page Down"
/usr/bin/python3 "$here/atspi_check.py" texts "$win" || fail "the editable texts"
grep -q "CRITICAL" "$dir/err" && fail "GLib criticals"
[ -s "$dir/err" ] && fail "wrote to stderr"
echo ok
