#!/bin/sh
# Runs the X11 clipboard tests on a private Xvfb (xclip holds the texts).
# usage: run_with_xvfb_xclip.sh TEST_BINARY
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n1 "$dir/display")" SDL_VIDEODRIVER=x11 ORVU_X11_CLIPBOARD_TEST=1 "$1" --gtest_filter='X11Clipboard.*'
