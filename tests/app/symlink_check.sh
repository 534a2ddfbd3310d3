#!/bin/bash
# A workbook path that is a symbolic link stays one. On the real program, the workbook path a link
# to a file in another folder (a synced folder, say), the saved file read by the reference
# Automerge library:
# - a first start with the link dangling: a typed cell is saved in the file it names, created
#   there, and the path is still the link, also after Control+Q;
# - the next start opens the workbook through the link; another typed cell reaches the linked
#   file, the path is still the same link after Control+Q, and no temporary file is left in
#   either folder.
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
echo "PASS"
