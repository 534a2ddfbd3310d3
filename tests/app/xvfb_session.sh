# Sourced by the real-window checks: a private Xvfb, fresh XDG folders, and Plenko started in it.
# Expects $plenko to be set; gives $dir, $book, $app, $win, fail, start_plenko, the cleanup and
# the window's grid layout (cell_x, cell_y, click_cell) and waits on the saved workbook (expect_book,
# expect_dump; $peer names the reference library's folder).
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
    echo "--- stderr ---"
    cat "$dir/err" 2>/dev/null
    exit 1
}

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$dir/display")"
export SDL_VIDEODRIVER=x11
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config"
mkdir -p "$HOME"
# A runtime folder of its own: a lock and a socket named after the workbook go there.
export XDG_RUNTIME_DIR="$dir/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
book="$XDG_DATA_HOME/orvu/plenko/workbook.automerge"

# The window's layout, in window pixels at text scale 1: where the grid starts below the chrome,
# the header bands, and the default cell size. Checks compute every position from these.
GRID_TOP=84
ROW_HEADER=56
COL_HEADER=28
COL_W=108
ROW_H=26
# Centre of the cell at 0-based column $1 (cell_x) or row $1 (cell_y), default sizes before it.
cell_x() { echo $((ROW_HEADER + COL_W * $1 + COL_W / 2)); }
cell_y() { echo $((GRID_TOP + COL_HEADER + ROW_H * $1 + ROW_H / 2)); }

# Starts Plenko and waits until its window shows the open workbook (the title is the sheet name).
start_plenko() {
    "$plenko" >"$dir/out" 2>"$dir/err" &
    app=$!
    pids+=($app)
    win=""
    for _ in $(seq 400); do
        for w in $(xdotool search --pid "$app" 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Sheet1" ] && win="$w"
        done
        [ -n "$win" ] && break
        sleep 0.05
    done
    [ -n "$win" ] || fail "no window titled Sheet1"
    xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    sleep 0.5
}

# Clicks the cell at 0-based column $1, row $2, and gives the click a moment.
click_cell() { xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1; sleep 0.3; }

# Types the text $3 into the cell at 0-based column $1, row $2, and commits it with Return.
type_in() {
    xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1
    xdotool type --delay 40 "$3"
    xdotool key Return
}

# Waits up to 15 s for Plenko to end after a quit; it must end with status 0.
expect_exit_0() {
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app" 2>/dev/null && fail "Plenko still runs 15 s after Control+Q"
    wait "$app"
    local status=$?
    [ "$status" = "0" ] || fail "exit status $status, expected 0"
}

# Waits at most $2 tenths of a second (counted as polls) until the node expression $1 holds of the
# first sheet's cells (`c`, keyed "col,row").
expect_within() {
    local got=""
    for _ in $(seq "$2"); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            node -e 'const c = JSON.parse(process.argv[1])[0].cells; process.exit(eval(process.argv[2]) ? 0 : 1)' \
                "$got" "$1" 2>/dev/null && return 0
        fi
        sleep 0.1
    done
    fail "saved workbook does not satisfy $1: ${got:0:300}"
}

holder=""
# Replaces the clipboard's holder: xclip holding the text $2 when $1 is "xclip", else the program
# $holder_bin in mode $1 with the further arguments given.
hold() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -f "$dir/holder.out"
    if [ "$1" = xclip ]; then
        printf '%s' "$2" | xclip -i -selection clipboard -quiet >/dev/null 2>&1 &
        holder=$!
        sleep 0.5
    else
        "$holder_bin" "$@" >"$dir/holder.out" 2>&1 &
        holder=$!
        for _ in $(seq 100); do grep -q ready "$dir/holder.out" 2>/dev/null && break; sleep 0.05; done
        grep -q ready "$dir/holder.out" || fail "the $1 holder did not take the clipboard"
    fi
    pids+=($holder)
}

# Waits until the saved workbook, read by the reference library, holds the JSON given.
expect_book() {
    got=""
    for _ in $(seq 200); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_cells.js" "$book" 2>&1)"
            [ "$got" = "$1" ] && return 0
        fi
        sleep 0.1
    done
    fail "workbook holds '$got', expected '$1'"
}

# Waits until the saved workbook's full dump contains each fragment given.
expect_dump() {
    local got=""
    for _ in $(seq 100); do
        if [ -s "$book" ]; then
            got="$(node "$peer/workbook_dump.js" "$book" 2>&1)"
            local ok=1
            for f in "$@"; do [[ "$got" == *"$f"* ]] || ok=0; done
            [ $ok = 1 ] && return 0
        fi
        sleep 0.1
    done
    fail "workbook holds '$got', expected $*"
}
