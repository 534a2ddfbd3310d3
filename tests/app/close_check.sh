#!/bin/bash
# Closing Plenko right after typing keeps the typed text: by the window's close request (the
# WM_DELETE_WINDOW message a window manager sends), by Control+Q and by SIGTERM; each exits 0 and
# leaves no temporary file. A second Plenko on the same folders is refused while the first keeps
# saving; a last save that fails leaves a private recovery file named on stderr; without a display
# the program says so and exits 1 having written nothing. The saved files are read with the
# reference Automerge library.
# usage: close_check.sh PLENKO PEER_DIR WM_DELETE
set -u
plenko="$1"
peer="$2"
wm_delete="$3"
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

# 4. A second Plenko on the same folders is refused before it opens a window; the first one keeps
#    saving.
start_plenko
first="$app"
timeout 20 "$plenko" >"$dir/second.out" 2>"$dir/second.err"
status=$?
[ "$status" = 1 ] || fail "second instance: exit status $status, expected 1"
[ "$(cat "$dir/second.err")" = "Plenko is already running with this workbook ($book)" ] ||
    fail "second instance said '$(cat "$dir/second.err")'"
[ -s "$dir/second.out" ] && fail "second instance wrote to stdout"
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
