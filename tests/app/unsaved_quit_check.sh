#!/bin/bash
# When the disk refuses the changes: the folders of a running Plenko turn read-only (read-only bind
# mounts in a mount namespace of its own, made while it runs). While saves fail, the status pill
# says so and does not fade, through further edits. With the data, state, cache and runtime folders
# all read-only, Control+Q leaves the window open (its pill now says why and what to do), also when
# pressed twice 40 ms apart, and a Control+Q seconds later quits with status 1 without the changes;
# the close button does as Control+Q does; SIGTERM quits at once, also with status 1. With only the
# runtime folder writable (cleared at logout), Control+Q leaves a recovery file there but the window
# open, the next Control+Q quits keeping it, and the next start (folders writable again) brings it
# into the workbook, read with the reference Automerge library; likewise for a recovery file left
# in the temporary folder's runtime place by a start without $XDG_RUNTIME_DIR, brought in by a start
# that has it.
# usage: unsaved_quit_check.sh PLENKO PEER_DIR WM_DELETE
set -u
plenko="$1"
peer="$2"
wm_delete="$3"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
folders=("$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR")
# The graphics library keeps a shader cache in the cache folder and says so on stderr when that
# turns read-only; only Plenko's own words are checked there.
export MESA_SHADER_CACHE_DISABLE=true MESA_GLSL_CACHE_DISABLE=true

if ! unshare -m --propagation private mount --bind -o ro "$XDG_DATA_HOME" "$XDG_DATA_HOME" 2>/dev/null; then
    echo "skipped: read-only folders need a mount namespace (unshare -m, as root)"
    exit 0
fi

book_json() { echo "[{\"name\":\"Sheet1\",\"cells\":{$1}}]"; }

# Plenko in a mount namespace of its own, the same process all the way (unshare execs it), so the
# window is found by its pid.
real_plenko="$plenko"
printf '#!/bin/bash\nexec unshare -m --propagation private "%s"\n' "$real_plenko" >"$dir/ns_plenko"
chmod +x "$dir/ns_plenko"

# The folders given turn read-only under the running Plenko: a read-only bind mount of each on
# itself, over the one its open files (the lock) live on.
read_only() {
    for d in "$@"; do
        nsenter -t "$app" -m mount --bind -o ro "$d" "$d" || fail "could not make $d read-only"
    done
}

# Waits for the running Plenko to end; fails unless it ends with status $1.
expect_exit() {
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "Plenko still runs 15 s after being closed"
    wait "$app"
    local status=$?
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# A digest of the window's lower right, where the status pill shows.
pill_shot() {
    xwd -silent -id "$win" -out "$dir/shot.xwd" || fail "could not dump the window"
    python3 "$here/xwd_region.py" "$dir/shot.xwd" 900 600 1280 770
}

# 1. Everything read-only: the saves' failure stands on screen through three edits; Control+Q pressed
#    twice leaves the window open saying why; a Control+Q seconds later quits without the changes.
plenko="$dir/ns_plenko"
start_plenko
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 0)" click 1
xdotool type --delay 40 "11"
xdotool key Return
expect_book "$(book_json '"0,0":"11"')"
sleep 2.5
no_pill="$(pill_shot)"
read_only "${folders[@]}"
xdotool type --delay 40 "22"
xdotool key Return
sleep 4
failing="$(pill_shot)"
[ "$failing" != "$no_pill" ] || fail "no status pill 4 s after saves began to fail"
for text in 33 44 55; do
    xdotool type --delay 40 "$text"
    xdotool key Return
    sleep 3
    [ "$(pill_shot)" = "$failing" ] || fail "the saves' failure did not stand after typing $text"
done
xdotool key --delay 40 ctrl+q ctrl+q
sleep 1
kill -0 "$app" 2>/dev/null || fail "Plenko quit although it could keep the changes nowhere"
xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "the window is not shown after the refused quit"
refused="$(pill_shot)"
[ "$refused" != "$failing" ] || fail "the pill did not change after the refused quit"
[ -s "$dir/err" ] && fail "stderr before the second quit: $(cat "$dir/err")"
sleep 4
[ "$(pill_shot)" = "$refused" ] || fail "the refused quit's message did not stand"
xdotool key ctrl+q
expect_exit 1
case "$(cat "$dir/err")" in
"Plenko could not save the workbook (Read-only file system) nor write a recovery file ("*"); the last changes are lost") ;;
*) fail "after the second quit stderr said '$(cat "$dir/err")'" ;;
esac
[ -z "$(find "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" -name "workbook.automerge.recovered-*")" ] ||
    fail "a recovery file was written"
expect_book "$(book_json '"0,0":"11"')"

# 1b. The same with SIGTERM: no window to answer in, so it ends after the same attempts.
start_plenko
read_only "${folders[@]}"
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 1)" click 1
xdotool type --delay 40 "77"
kill -TERM "$app"
expect_exit 1
case "$(cat "$dir/err")" in
"Plenko could not save the workbook (Read-only file system) nor write a recovery file ("*"); the last changes are lost") ;;
*) fail "after SIGTERM stderr said '$(cat "$dir/err")'" ;;
esac
expect_book "$(book_json '"0,0":"11"')"

# 1c. The window's close button (the close request a window manager sends) answers the same way.
start_plenko
read_only "${folders[@]}"
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 1)" click 1
xdotool type --delay 40 "88"
"$wm_delete" "$win" || fail "could not send the close request"
sleep 1
kill -0 "$app" 2>/dev/null || fail "Plenko closed although it could keep the changes nowhere"
xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "the window is not shown after the refused close"
# A close within a second of the refusal's end is dropped; this one comes after it stood a while.
sleep 1
"$wm_delete" "$win" || fail "could not send the close request"
expect_exit 1
expect_book "$(book_json '"0,0":"11"')"

# Waits until one recovery file is in the folder $1; sets $recovered to its name.
one_recovery_file() {
    recovered="$(ls "$1" 2>/dev/null)"
    [ "$(echo "$recovered" | wc -l)" = 1 ] && [ -n "$recovered" ] || fail "recovery folder $1 holds '$recovered'"
}

# Only the runtime folder writable: the first Control+Q writes the recovery file there and stays,
# saying so; the second, after the message stood a while, quits keeping it there.
quit_keeping_it_in() {
    read_only "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
    xdotool type --delay 40 "$1"
    xdotool key ctrl+q
    sleep 1
    kill -0 "$app" 2>/dev/null || fail "Plenko quit keeping the changes only in $2"
    xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "the window is not shown after the refused quit"
    [ -s "$dir/err" ] && fail "stderr before the second quit: $(cat "$dir/err")"
    one_recovery_file "$2"
    sleep 0.5
    xdotool key ctrl+q
    expect_exit 0
    [ "$(ls "$2")" = "$recovered" ] || fail "the second quit left $(ls "$2") instead of $recovered"
    [ "$(cat "$dir/err")" = "Plenko could not save the workbook (Read-only file system); the last changes are in $2/$recovered, a temporary file that is removed at logout" ] ||
        fail "stderr does not name the temporary recovery file: '$(cat "$dir/err")'"
}

# 2. Only the runtime folder writable: the recovery file is left there at the second Control+Q; the
#    next start, with the folders writable again, holds the edit and removes the file.
start_plenko
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 1)" click 1
recovery_dir="$XDG_RUNTIME_DIR/orvu/plenko"
quit_keeping_it_in 66 "$recovery_dir"
got="$(node "$peer/workbook_cells.js" "$recovery_dir/$recovered" 2>&1)"
[ "$got" = "$(book_json '"0,0":"11","0,1":"66"')" ] || fail "recovery file holds '$got'"

plenko="$real_plenko"
start_plenko
expect_book "$(book_json '"0,0":"11","0,1":"66"')"
for _ in $(seq 100); do [ -z "$(ls -A "$recovery_dir")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$recovery_dir")" ] || fail "recovery folder still holds $(ls -A "$recovery_dir")"
xdotool key ctrl+q
expect_exit 0

# 3. A start without $XDG_RUNTIME_DIR (as over ssh or su) keeps the work in the private runtime
#    folder in the temporary folder; a start with the variable finds it there and brings it in.
mkdir -m 700 "$dir/tmp"
export TMPDIR="$dir/tmp"
unset XDG_RUNTIME_DIR
plenko="$dir/ns_plenko"
start_plenko
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 2)" click 1
recovery_dir="$TMPDIR/orvu-runtime-$(id -u)/orvu/plenko"
quit_keeping_it_in 99 "$recovery_dir"
export XDG_RUNTIME_DIR="$dir/run"
plenko="$real_plenko"
start_plenko
expect_book "$(book_json '"0,0":"11","0,1":"66","0,2":"99"')"
for _ in $(seq 100); do [ -z "$(ls -A "$recovery_dir")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$recovery_dir")" ] || fail "recovery folder still holds $(ls -A "$recovery_dir")"
xdotool key ctrl+q
expect_exit 0
echo ok
