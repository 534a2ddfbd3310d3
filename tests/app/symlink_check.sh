#!/bin/bash
# A workbook path that is a symbolic link stays one. On the real program, the workbook path a link
# to a file in another folder (a synced folder, say), the saved file read by the reference
# Automerge library:
# - a first start with the link dangling: a typed cell is saved in the file it names, created
#   there, and the path is still the link, also after Control+Q;
# - the next start opens the workbook through the link; another typed cell reaches the linked
#   file, the path is still the same link after Control+Q, and no temporary file is left in
#   either folder;
# - chmod 600 on the saved workbook and a cell typed: the file is still mode 600;
# - a link to a text file in another folder renamed over the path while running, a cell typed: the
#   text file is untouched (bytes and name), the link is kept aside beside the path and the workbook
#   written there, and the quit's stderr names both;
# - as root only: a link to a device node of the check's own (the zero device's numbers, in its
#   private temporary folder) renamed over the path while running, a cell typed, Control+Q: the
#   node is still that device node, the link is kept aside, and the next start holds every cell.
# usage: symlink_check.sh PLENKO PEER_DIR
set -u
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
link="$book"
synced="$dir/synced"
target="$synced/book.automerge"
mkdir -p "$(dirname "$link")" "$synced"
ln -s "$target" "$link"

expect_exit() {
    expect_exit_0
    [ -z "$(ls -A "$XDG_STATE_HOME" 2>/dev/null)" ] || fail "a recovery file was written: $(ls -R "$XDG_STATE_HOME")"
}
expect_link() {
    [ -L "$link" ] || fail "the workbook path is no longer a symbolic link: $(ls -l "$link")"
    [ "$(readlink "$link")" = "$target" ] || fail "the link now points at $(readlink "$link")"
    [ -f "$target" ] && [ ! -L "$target" ] || fail "the linked file is missing or no file"
}
only_files() { # folder names...
    local want got
    want="$(printf '%s\n' "${@:2}" | sort)"
    got="$(ls -A "$1" | sort)"
    [ "$got" = "$want" ] || fail "$1 holds '$got', expected '$want'"
}
# expect_book reads the file the link names, by its own path.
book="$target"

# 1. The link dangles at the first start: the typed cell creates the file it names.
start_plenko
type_in 0 0 1
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'
expect_link
xdotool key ctrl+q
expect_exit
expect_link
expect_book '[{"name":"Sheet1","cells":{"0,0":"1"}}]'

# 2. The next start reads through the link; A2 goes to the linked file.
start_plenko
type_in 0 1 2
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2"}}]'
expect_link
xdotool key ctrl+q
expect_exit
expect_link
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2"}}]'
# The lock file stays beside the workbook path.
only_files "$(dirname "$link")" .workbook.automerge.lock workbook.automerge
only_files "$synced" book.automerge

# 3. chmod 600 on the saved workbook; a cell typed: the file written in its place keeps the mode.
chmod 600 "$target"
start_plenko
type_in 0 2 3
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","0,2":"3"}}]'
[ "$(stat -c %a "$target")" = 600 ] || fail "the saved workbook is now mode $(stat -c %a "$target")"
expect_link

# 4. A link to a text file in another folder put over the path while running: the text file is not
# Plenko's to move or write. The link goes aside, a link still, and the workbook takes its place.
kept_link_to() { # target: the kept-aside entry beside the path that is a link to it
    local f
    for f in "$(dirname "$link")"/workbook.automerge.replaced-*; do
        [ -L "$f" ] && [ "$(readlink "$f")" = "$1" ] && { echo "$f"; return 0; }
    done
    return 1
}
notes="$dir/notes/notes.txt"
mkdir -p "$dir/notes"
printf 'my own notes\n' >"$notes"
cp "$notes" "$dir/notes.orig"
ln -s "$notes" "$dir/incoming-link"
mv -T "$dir/incoming-link" "$link"
type_in 0 3 4
book="$link"
expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","0,2":"3","0,3":"4"}}]'
[ -f "$link" ] && [ ! -L "$link" ] || fail "the workbook path is not the workbook file: $(ls -l "$link")"
cmp -s "$notes" "$dir/notes.orig" || fail "the linked text file changed: $(head -c 200 "$notes")"
only_files "$dir/notes" notes.txt
kept="$(kept_link_to "$notes")" || fail "no link to the text file kept beside the path: $(ls -l "$(dirname "$link")")"
xdotool key ctrl+q
expect_exit
grep -qF "$kept" "$dir/err" && grep -qF "$notes" "$dir/err" || fail "the quit does not name the link and the text file"
cmp -s "$notes" "$dir/notes.orig" || fail "the linked text file changed at quit"

# 5. As root: a link to a device node renamed over the path while running. The node is never
# renamed, replaced or opened.
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$dir/devices"
    node="$dir/devices/zero"
    if mknod "$node" c 1 5 2>/dev/null; then
        node_id="$(stat -c '%F %t,%T %i' "$node")"
        start_plenko
        ln -s "$node" "$dir/incoming-link"
        mv -T "$dir/incoming-link" "$link"
        type_in 0 4 5
        all='[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","0,2":"3","0,3":"4","0,4":"5"}}]'
        expect_book "$all"
        xdotool key ctrl+q
        expect_exit
        [ "$(stat -c '%F %t,%T %i' "$node")" = "$node_id" ] ||
            fail "the device node is now $(stat -c '%F %t,%T %i' "$node"), was $node_id"
        only_files "$dir/devices" zero
        [ -f "$link" ] && [ ! -L "$link" ] || fail "the workbook path is not the workbook file: $(ls -l "$link")"
        kept="$(kept_link_to "$node")" || fail "no link to the device kept beside the path"
        grep -qF "$kept" "$dir/err" && grep -qF "$node" "$dir/err" || fail "the quit does not name the link and the node"
        # The next start opens every cell: one more typed, the file holds them all.
        start_plenko
        type_in 0 5 6
        expect_book '[{"name":"Sheet1","cells":{"0,0":"1","0,1":"2","0,2":"3","0,3":"4","0,4":"5","0,5":"6"}}]'
        xdotool key ctrl+q
        expect_exit
        [ "$(stat -c '%F %t,%T %i' "$node")" = "$node_id" ] || fail "the device node changed at the next start"
    else
        echo "skipped: mknod is not allowed here"
    fi
else
    echo "skipped: the device node part needs root"
fi
echo "PASS"
