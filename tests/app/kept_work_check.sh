#!/bin/bash
# Nothing the user has is lost to an export or to an edit too large for a cell, in a real window on
# a private Xvfb, the saved workbook read by the reference Automerge library:
# - an export through the palette works (the check's own control), while exports onto the workbook
#   itself and onto a hard link of it are refused: the workbook keeps its bytes and its links, and no
#   temporary file is left;
# - a text just under a cell's 32,768 bytes pasted from the X clipboard into an open edit, typed past
#   the limit, then Return: the edit stays open with the whole text where it was; shortened, Return
#   commits it and moves on.
# usage: kept_work_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
out="$dir/exports"
mkdir -p "$out"

key() {
    xdotool key "$@"
    sleep 0.3
}
palette() { # runs the palette command $1 with the argument $2
    key ctrl+k
    xdotool type --delay 30 "$1"
    sleep 0.4
    key Return
    key ctrl+a
    xdotool type --delay 20 "$2"
    key Return
}
wait_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$1 was not written"
}
expect_cells() { # waits until the JavaScript condition $1 holds of the first sheet's cells `c`
    local got=""
    for _ in $(seq 100); do
        got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
        node -e 'const c = JSON.parse(process.argv[1])[0].cells; process.exit(eval(process.argv[2]) ? 0 : 1)' \
            "$got" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "saved workbook does not satisfy $1"
}

start_plenko
xdotool mousemove --window "$win" "$(cell_x 0)" "$(cell_y 0)" click 1
sleep 0.3
xdotool type --delay 40 "one"
key Return
expect_cells 'c["0,0"] === "one"'

palette "Export CSV" "$out/first.csv"
wait_file "$out/first.csv"
[ "$(head -n1 "$out/first.csv" | tr -d '\r')" = "one" ] || fail "first.csv holds '$(cat "$out/first.csv")'"

ln "$book" "$out/link.csv"
before="$(sha256sum <"$book")"
palette "Export CSV" "$book"
palette "Export CSV" "$out/link.csv"
# One job runs at a time: once this one is written, both refused ones are over.
palette "Export CSV" "$out/last.csv"
wait_file "$out/last.csv"
sleep 0.5
[ "$(sha256sum <"$book")" = "$before" ] || fail "the workbook's bytes changed"
[ "$(stat -c %h "$book")" = 2 ] && [ "$(stat -c %i "$book")" = "$(stat -c %i "$out/link.csv")" ] ||
    fail "the hard link to the workbook was replaced"
expect_cells 'c["0,0"] === "one"'
leftovers="$(find "$(dirname "$book")" "$out" -name '*orvu-export*')"
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

# 32,760 bytes from the clipboard into B2's edit, then ten typed past the limit.
export LONG="$(node -e 'let s = ""; for (let i = 0; s.length < 32760; ++i) s += "w" + (i % 89) + " "; process.stdout.write(s.slice(0, 32760))')"
printf "%s" "$LONG" | xclip -i -selection clipboard -quiet 2>/dev/null &
pids+=($!)
sleep 0.5
xdotool mousemove --window "$win" "$(cell_x 1)" "$(cell_y 1)" click 1
sleep 0.3
key F2
key ctrl+v
sleep 0.5
xdotool type --delay 30 "abcdefghij"
key Return
sleep 1
expect_cells 'c["1,1"] === undefined && c["0,0"] === "one"'
# Still the open edit: three Backspaces bring it within the limit and Return commits it.
key BackSpace BackSpace BackSpace
key Return
expect_cells 'c["1,1"] === process.env.LONG + "abcdefg"'
# The commit moved the cursor down, as Return does.
xdotool type --delay 40 "Z"
key Return
expect_cells 'c["1,2"] === "Z" && c["1,1"] === process.env.LONG + "abcdefg"'
echo ok
