#!/bin/bash
# Closing Plenko right after typing keeps the typed text: by the window's close request (the
# WM_DELETE_WINDOW message a window manager sends), by Control+Q, by SIGTERM and by SIGHUP; each
# exits 0 and leaves no temporary file. A second Plenko on the same folders is refused while the
# first keeps saving, and brings the first one's window to the top (refusals that show a message
# window are checked in lock_check.sh). A last save that fails leaves a private recovery file named
# on stderr, and the next start brings that work back into the workbook and removes the file; so
# does a read-only data folder. Control+Q quits from the palette and the name box, and an open
# sheet rename is kept. Without a display the program says so and exits 1 having written nothing.
# The saved files are read with the reference Automerge library.
#
# Xvfb runs no window manager, so "to the top" is checked where it shows without one: the order of
# the root window's children (stacking_order), which the window's raise changes.
# usage: close_check.sh PLENKO PEER_DIR WM_DELETE STACKING_ORDER
set -u
plenko="$1"
peer="$2"
wm_delete="$3"
stacking_order="$4"
source "$(dirname "$0")/xvfb_session.sh"

cells() { node "$peer/workbook_cells.js" "$1" 2>&1; }
book_json() { echo "[{\"name\":\"Sheet1\",\"cells\":{$1}}]"; }

# Waits for the running Plenko to end; fails unless it ends with status $1.
expect_exit() {
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "Plenko still runs 15 s after being closed"
    wait "$app"
    local status=$?
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# Only the workbook and its lock file stay beside it: no temporary file.
expect_clean_folder() {
    local extra
    extra="$(ls -A "$XDG_DATA_HOME/orvu/plenko" | grep -v -x -e workbook.automerge -e .workbook.automerge.lock)"
    [ -z "$extra" ] || fail "files left beside the workbook: $extra"
}

expect_book() {
    local got
    got="$(cells "$book")"
    [ "$got" = "$1" ] || fail "workbook holds '$got', expected '$1'"
}

# 1. The window's close request, with the text still in the cell editor.
start_plenko
xdotool mousemove --window "$win" 100 125 click 1
xdotool type --delay 40 "11"
"$wm_delete" "$win" || fail "could not send the close request"
expect_exit 0
expect_book "$(book_json '"0,0":"11"')"
expect_clean_folder
[ -s "$dir/err" ] && fail "unexpected output on stderr"

# 2. Control+Q while editing.
start_plenko
xdotool key Down
xdotool type --delay 40 "22"
xdotool key ctrl+q
expect_exit 0
expect_book "$(book_json '"0,0":"11","0,1":"22"')"
expect_clean_folder

# 3. SIGTERM while editing.
start_plenko
xdotool key Down Down
xdotool type --delay 40 "33"
kill -TERM "$app"
expect_exit 0
expect_book "$(book_json '"0,0":"11","0,1":"22","0,2":"33"')"
expect_clean_folder

# The place of window $1 in the stack, 1 being the top one.
stack_place() {
    local hex
    hex="$(printf '0x%x' "$1")"
    "$stacking_order" | grep -n -x "$hex" | cut -d: -f1
}

# 4. A second Plenko on the same folders is refused before it opens a window, and raises the first
#    one's window above another program's; the first one keeps saving.
start_plenko
first="$app"
xlogo -geometry 300x300+0+0 >/dev/null 2>&1 &
other=$!
pids+=($other)
other_win=""
for _ in $(seq 200); do
    other_win="$(xdotool search --name '^xlogo$' 2>/dev/null | head -n1)"
    [ -n "$other_win" ] && [ -n "$(stack_place "$other_win")" ] && break
    sleep 0.05
done
[ -n "$other_win" ] || fail "xlogo's window did not show"
[ "$(stack_place "$other_win")" -lt "$(stack_place "$win")" ] || fail "xlogo did not open above Plenko"
timeout 20 "$plenko" >"$dir/second.out" 2>"$dir/second.err"
status=$?
[ "$status" = 1 ] || fail "second instance: exit status $status, expected 1"
[ "$(cat "$dir/second.err")" = "Plenko is already running with this workbook ($book)" ] ||
    fail "second instance said '$(cat "$dir/second.err")'"
[ -s "$dir/second.out" ] && fail "second instance wrote to stdout"
for _ in $(seq 100); do
    [ "$(stack_place "$win")" -lt "$(stack_place "$other_win")" ] && break
    sleep 0.05
done
[ "$(stack_place "$win")" -lt "$(stack_place "$other_win")" ] || fail "the second start did not raise Plenko's window"
kill "$other" 2>/dev/null
[ "$(pgrep -x -P $$ plenko | wc -l)" = 1 ] || fail "not exactly one Plenko runs"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key Down Down Down
xdotool type --delay 40 "44"
xdotool key Return
want="$(book_json '"0,0":"11","0,1":"22","0,2":"33","0,3":"44"')"
for _ in $(seq 100); do [ "$(cells "$book")" = "$want" ] && break; sleep 0.1; done
expect_book "$want"
xdotool key ctrl+q
expect_exit 0

# 5. The last save fails (a folder stands where the workbook file goes): the workbook goes to a
#    private recovery file that stderr names.
start_plenko
mv "$book" "$dir/book.kept"
mkdir -p "$book/inside"
xdotool key Down Down Down Down
xdotool type --delay 40 "55"
xdotool key ctrl+q
expect_exit 0
recovery_dir="$HOME/.local/state/orvu/plenko"
recovered="$(ls "$recovery_dir" 2>/dev/null)"
[ "$(echo "$recovered" | wc -l)" = 1 ] && [ -n "$recovered" ] || fail "recovery folder holds '$recovered'"
[ "$(cat "$dir/err")" = "Plenko could not save the workbook (Is a directory); the last changes are in $recovery_dir/$recovered" ] ||
    fail "stderr does not name the recovery file"
[ "$(stat -c %a "$recovery_dir")" = 700 ] || fail "recovery folder mode $(stat -c %a "$recovery_dir")"
[ "$(stat -c %a "$recovery_dir/$recovered")" = 600 ] || fail "recovery file mode"
got="$(cells "$recovery_dir/$recovered")"
[ "$got" = "$(book_json '"0,0":"11","0,1":"22","0,2":"33","0,3":"44","0,4":"55"')" ] ||
    fail "recovery file holds '$got'"
rm -rf "$book"
mv "$dir/book.kept" "$book"

# 5b. The next start brings the recovered work back: saved into the workbook, then the recovery
#     file goes.
start_plenko
want="$(book_json '"0,0":"11","0,1":"22","0,2":"33","0,3":"44","0,4":"55"')"
for _ in $(seq 100); do [ "$(cells "$book")" = "$want" ] && [ -z "$(ls -A "$recovery_dir")" ] && break; sleep 0.1; done
expect_book "$want"
[ -z "$(ls -A "$recovery_dir")" ] || fail "recovery folder still holds $(ls -A "$recovery_dir")"
xdotool key ctrl+q
expect_exit 0
[ -s "$dir/err" ] && fail "unexpected output on stderr"

# 8. SIGHUP (the terminal went away) while editing closes like SIGTERM.
start_plenko
xdotool key Down Down Down Down Down
xdotool type --delay 40 "66"
kill -HUP "$app"
expect_exit 0
expect_book "$(book_json '"0,0":"11","0,1":"22","0,2":"33","0,3":"44","0,4":"55","0,5":"66"')"
expect_clean_folder

# 9. A read-only data folder (a read-only bind mount in a mount namespace of its own): the edit goes
#    to a recovery file at Control+Q, and the next start with the folder writable brings it back.
if unshare -m --propagation private mount --bind -o ro "$XDG_DATA_HOME" "$XDG_DATA_HOME" 2>/dev/null; then
    real_plenko="$plenko"
    # The same process all the way (each step execs the next), so the window is found by its pid.
    cat >"$dir/ro_plenko" <<WRAP
#!/bin/bash
exec unshare -m --propagation private bash -c 'mount --bind -o ro "\$XDG_DATA_HOME" "\$XDG_DATA_HOME" && exec "\$0"' "$real_plenko"
WRAP
    chmod +x "$dir/ro_plenko"
    plenko="$dir/ro_plenko"
    start_plenko
    plenko="$real_plenko"
    xdotool key Down Down Down Down Down Down
    xdotool type --delay 40 "77"
    xdotool key ctrl+q
    expect_exit 0
    recovered="$(ls "$recovery_dir")"
    [ "$(cat "$dir/err")" = "Plenko could not save the workbook (Read-only file system); the last changes are in $recovery_dir/$recovered" ] ||
        fail "read-only data folder: stderr said '$(cat "$dir/err")'"
    start_plenko
    want="$(book_json '"0,0":"11","0,1":"22","0,2":"33","0,3":"44","0,4":"55","0,5":"66","0,6":"77"')"
    for _ in $(seq 100); do [ "$(cells "$book")" = "$want" ] && [ -z "$(ls -A "$recovery_dir")" ] && break; sleep 0.1; done
    expect_book "$want"
    [ -z "$(ls -A "$recovery_dir")" ] || fail "recovery folder still holds $(ls -A "$recovery_dir")"
    xdotool key ctrl+q
    expect_exit 0
else
    echo "skipped: the read-only data folder needs a mount namespace (unshare -m, as root)"
fi

# 10. Control+Q quits from the open palette and from the open name box, keeping the workbook.
for opener in ctrl+k ctrl+g; do
    start_plenko
    xdotool key "$opener"
    sleep 0.4
    xdotool key ctrl+q
    expect_exit 0
    [ -s "$dir/err" ] && fail "unexpected output on stderr after $opener"
done

# 11. A sheet rename still open at Control+Q is kept, as an open cell edit is. (Last: the window's
#     title is the sheet's name, which start_plenko waits for.)
start_plenko
xdotool mousemove --window "$win" 40 785 click 3
sleep 0.4
xdotool mousemove --window "$win" 50 544 click 1
sleep 0.4
xdotool key ctrl+a
xdotool type --delay 40 "Kept name"
xdotool key ctrl+q
expect_exit 0
got="$(cells "$book")"
[[ "$got" == '[{"name":"Kept name",'* ]] || fail "after a rename open at closing the workbook holds '$got'"

# 6. No display: the message, status 1, and not one file written.
for display in unset ":4242"; do
    nd="$dir/nodisplay"
    rm -rf "$nd"
    mkdir "$nd"
    if [ "$display" = unset ]; then
        display_set=()
        reason="no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
    else
        display_set=(DISPLAY="$display")
        reason="the display cannot be opened (DISPLAY=$display): "
    fi
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${display_set[@]}" HOME="$nd/home" XDG_DATA_HOME="$nd/data" \
        XDG_CONFIG_HOME="$nd/config" XDG_STATE_HOME="$nd/state" XDG_CACHE_HOME="$nd/cache" \
        timeout 20 "$plenko" >"$nd.out" 2>"$nd.err"
    status=$?
    [ "$status" = 1 ] || fail "without a display ($display): exit status $status"
    case "$(cat "$nd.err")" in
    "Plenko cannot open a window: $reason"*) ;;
    *) fail "without a display ($display) it said '$(cat "$nd.err")'" ;;
    esac
    [ -z "$(find "$nd" -mindepth 1)" ] || fail "without a display ($display) it wrote $(find "$nd" -mindepth 1)"
done
echo ok
