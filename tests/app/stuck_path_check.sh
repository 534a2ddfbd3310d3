#!/bin/bash
# A workbook path that no save gets past costs nothing while it stands: a 300 MiB file that is no
# workbook mounted over the saved workbook (so that it cannot be moved aside), with nothing typed
# for 15 s, has the real program read at most 150 MiB and use at most 3 s of CPU; at Control+Q the
# work goes to a recovery file, and the next start, the mount gone, holds it. The mount is made in a
# mount namespace of the check's own, so it needs root; the saved file is read with the reference
# Automerge library.
# usage: stuck_path_check.sh PLENKO PEER_DIR
set -u
if [ -z "${PLENKO_STUCK_PATH_NS:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "SKIP: a mount over the workbook needs root"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no mount namespace (unshare -m)"; exit 77; }
    PLENKO_STUCK_PATH_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
plenko="$1"
peer="$2"
source "$(dirname "$0")/xvfb_session.sh"
export XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    umount "$book" 2>/dev/null
    rm -rf "$dir"
}
trap finish EXIT

# Bytes read and CPU ticks (user and system) of the process $1 so far.
read_bytes() { awk '/^rchar:/ {print $2}' "/proc/$1/io"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_plenko
type_in 0 0 kept
expect_book '[{"name":"Sheet1","cells":{"0,0":"kept"}}]'
truncate -s 300M "$dir/big"
mount --bind "$dir/big" "$book" || { echo "SKIP: could not mount over the workbook"; exit 77; }
read_before="$(read_bytes "$app")"
cpu_before="$(cpu_ticks "$app")"
sleep 15
read_mib=$((($(read_bytes "$app") - read_before) >> 20))
cpu_ms=$((($(cpu_ticks "$app") - cpu_before) * 1000 / $(getconf CLK_TCK)))
[ "$read_mib" -le 150 ] || fail "over 15 s with nothing typed Plenko read $read_mib MiB"
[ "$cpu_ms" -le 3000 ] || fail "over 15 s with nothing typed Plenko used $cpu_ms ms of CPU"
cmp -s <(head -c 1048576 "$dir/big") <(head -c 1048576 /dev/zero) || fail "the mounted file was written"
xdotool key ctrl+q
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app" 2>/dev/null && fail "Plenko still runs 15 s after Control+Q"
wait "$app"
grep -q "the last changes are in" "$dir/err" || fail "the quit kept no recovery file: $(cat "$dir/err")"
umount "$book" || fail "could not unmount"

# The next start holds the work; an edit is saved beside it.
start_plenko
type_in 0 1 more
expect_book '[{"name":"Sheet1","cells":{"0,0":"kept","0,1":"more"}}]'
xdotool key ctrl+q
expect_exit_0
echo "PASS"
