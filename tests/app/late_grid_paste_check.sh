#!/bin/bash
# The keys pressed after Control+V in the grid keep their order while the clipboard's holder takes
# its time, in a real window on a private Xvfb, the cells read from the saved workbook with the
# reference library. Each round runs with a slow holder, then with xclip (a quick one), and both
# give the same cells:
# - C1 "u1" typed; at C2 Control+V, 250 ms later Control+Z: 3 s later the file holds C1 "u1" only;
# - at A5 Control+V, then "zz" Return: A5 "zz"; at A6 (holding "d6") Control+V, then Delete: A6 empty;
# - x1..x6 in C1:C6, Control+V at C5 (1.9 s holder), row 2 deleted from the command palette before
#   the holder answers: column C holds x1, x3, x4, then the paste (where x5 was), then x6.
# usage: late_grid_paste_check.sh PLENKO PEER_DIR HOLDER
set -u
plenko="$1"
peer="$2"
holder_bin="$3"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"

click_cell() { xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1; sleep 0.3; }
# The node expression for "the cell at $1 holds $2", an absent cell counting as empty.
is() { echo "(c[\"$1\"] || \"\") === \"$2\""; }
all() {
    local out=""
    for e in "$@"; do out="${out:+$out && }$e"; done
    echo "$out"
}

round() { # $1: "slow" or "quick"
    local speed="$1"
    local undo_ms=600 type_ms=600 row_ms=1900
    start_plenko

    # Control+Z while the paste waits takes the paste back, not C1.
    type_in 2 0 "u1"
    expect_within "$(all "$(is 2,0 u1)" "Object.keys(c).length === 1")" 100
    if [ "$speed" = slow ]; then hold slow "pasted" "$undo_ms"; else hold xclip "pasted"; fi
    click_cell 2 1
    xdotool key ctrl+v
    sleep 0.25
    xdotool key ctrl+z
    sleep 3
    expect_within "$(all "$(is 2,0 u1)" "$(is 2,1 '')")" 30
    [ "$speed" = quick ] || grep -q request "$dir/holder.out" || fail "the holder was never asked"

    # Typing over the target, or clearing it, after Control+V: the later key wins.
    type_in 0 5 "d6"
    expect_within "$(is 0,5 d6)" 100
    if [ "$speed" = slow ]; then hold slow "late" "$type_ms"; else hold xclip "late"; fi
    click_cell 0 4
    xdotool key ctrl+v
    xdotool type --delay 30 "zz"
    xdotool key Return
    sleep 1.5
    click_cell 0 5
    xdotool key ctrl+v
    xdotool key Delete
    sleep 1.5
    expect_within "$(all "$(is 0,4 zz)" "$(is 0,5 '')" "$(is 2,0 u1)" "$(is 2,1 '')")" 30

    # A row deleted above the target before the holder answers: the paste follows its cell.
    for r in 1 2 3 4 5 6; do type_in 2 $((r - 1)) "x$r"; done
    expect_within "$(is 2,5 x6)" 100
    if [ "$speed" = slow ]; then hold slow "moved" "$row_ms"; else hold xclip "moved"; fi
    start=$(date +%s%N)
    # Quick keys: all of them before the holder answers.
    xdotool mousemove --window "$win" "$(cell_x 2)" "$(cell_y 4)" click 1
    xdotool key ctrl+v
    xdotool mousemove --window "$win" "$(cell_x 2)" "$(cell_y 1)" click 1
    xdotool key ctrl+k
    xdotool type --delay 15 "Delete row"
    sleep 0.3
    xdotool key Return
    took=$((($(date +%s%N) - start) / 1000000))
    [ "$speed" = quick ] || [ "$took" -lt "$row_ms" ] || fail "the row was deleted $took ms after Control+V"
    expect_within "$(all "$(is 2,0 x1)" "$(is 2,1 x3)" "$(is 2,2 x4)" "$(is 2,3 moved)" "$(is 2,4 x6)" \
        "$(is 2,5 '')" "$(is 0,3 zz)")" 60
    # Nothing more lands after the holder's answer.
    sleep 1
    expect_within "$(all "$(is 2,3 moved)" "$(is 2,4 x6)")" 10
    echo "$speed holder: the keys after Control+V kept their order"

    kill -0 "$app" 2>/dev/null || fail "the window ended"
    xdotool key ctrl+q
    expect_exit_0
    rm -rf "$XDG_DATA_HOME"
}

round slow
round quick
echo "late grid paste check passed"
