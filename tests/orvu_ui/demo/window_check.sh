#!/bin/bash
# The demo in a real window on a private Xvfb: typed text, Control chords, clicks, the wheel, and
# text round-tripped through the X11 clipboard (xclip).
set -u
demo="$1"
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
    echo "--- demo log ---"
    cat "$dir/log"
    exit 1
}
# Waits up to twenty seconds for a line matching the pattern in the demo's log.
expect_line() {
    for _ in $(seq 400); do
        grep -qx -- "$1" "$dir/log" && return 0
        sleep 0.05
    done
    fail "no line '$1'"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$dir/display")"
export SDL_VIDEODRIVER=x11

"$demo" >"$dir/log" 2>"$dir/err" &
pids+=($!)
win=""
for _ in $(seq 400); do
    win="$(xdotool search --name '^Demo: ' 2>/dev/null | head -n1)"
    [ -n "$win" ] && break
    sleep 0.05
done
[ -n "$win" ] || fail "no window (stderr: $(cat "$dir/err"))"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5

xdotool type --delay 30 "hello"
expect_line "text h"
expect_line "text o"
for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$win")" = "Demo: hello" ] && break
    sleep 0.05
done
[ "$(xdotool getwindowname "$win")" = "Demo: hello" ] || fail "title is '$(xdotool getwindowname "$win")'"

xdotool key ctrl+k
expect_line "chord ctrl+k"
xdotool key Return
expect_line "key Enter"

xdotool mousemove --window "$win" 100 60 click 1
expect_line "button left down 100 60"
expect_line "button left up 100 60"
xdotool click 3
expect_line "button right down 100 60"
xdotool click 5
expect_line "wheel line 0 -1"
xdotool click 4
expect_line "wheel line 0 1"

# Clipboard: from another X client into the demo, and from the demo out.
printf 'from-x11' | xclip -quiet -selection clipboard -i 2>/dev/null &
pids+=($!)
sleep 0.3
xdotool key ctrl+v
expect_line "pasted from-x11"
xdotool key ctrl+c
expect_line "copied hellofrom-x11"
got=""
for _ in $(seq 50); do
    got="$(timeout 2 xclip -selection clipboard -o 2>/dev/null)"
    [ "$got" = "hellofrom-x11" ] && break
    sleep 0.1
done
[ "$got" = "hellofrom-x11" ] || fail "clipboard holds '$got'"
echo ok
