#!/bin/bash
# A refused start tells the user in a message window as well as on stderr, and nothing ever runs
# unlocked or waits without end:
# - a symbolic link as the lock file: refused, never followed, and a message window shows until
#   closed (status 1);
# - a read-only data folder (a read-only bind mount in a mount namespace of its own, as root here)
#   moves the lock file to the user's runtime folder: a second start there is refused and raises
#   the first, and so is one with another runtime folder, and one that sees the folder writable
#   again; so does a data folder of mode 555 for a user other than root;
# - a second start in another network namespace is refused by the lock file and raises the first;
#   the data folder removed while Plenko runs: a second start still raises it;
# - a stopped first Plenko: ten second starts each give up with "does not answer" and status 1
#   within the answer's 2 s budget (their times are printed), one sent SIGTERM while it waits is
#   gone at once, and one on the display shows the message window, which goes with it when it is
#   sent SIGTERM there.
#
# Xvfb runs no window manager, so "raises" is checked where it shows without one: the order of the
# root window's children (stacking_order).
# usage: lock_check.sh PLENKO PEER_DIR WM_DELETE STACKING_ORDER
set -u
plenko="$1"
peer="$2"
wm_delete="$3"
stacking_order="$4"
source "$(dirname "$0")/xvfb_session.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The id of the message window titled Plenko, waited for up to 10 s; empty when none showed.
message_window() {
    local id=""
    for _ in $(seq 200); do
        id="$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Plenko\":" { print $1; exit }')"
        [ -n "$id" ] && break
        sleep 0.05
    done
    echo "$id"
}

# Waits up to 10 s until process $1 holds a socket; fails when it does not or has ended. A second
# start opens one only to take the workbook's lock name and to ask the running Plenko, well after
# its signal handlers are in place.
asking() {
    local fd
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || return 1
        for fd in /proc/"$1"/fd/*; do
            case "$(readlink "$fd" 2>/dev/null)" in socket:*) return 0 ;; esac
        done
        sleep 0.05
    done
    return 1
}

# Waits up to 10 s for process $1 to end; sets status to its exit status, or "running".
end_of() {
    for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$1" 2>/dev/null; then
        status=running
        return
    fi
    wait "$1"
    status=$?
}

# The place of window $1 in the stack, 1 being the top one.
stack_place() {
    "$stacking_order" | grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1
}

# Puts xlogo's window (started the first time) above Plenko's window $win.
other_on_top() {
    if [ -z "${other_win:-}" ]; then
        xlogo -geometry 300x300+0+0 >/dev/null 2>&1 &
        pids+=($!)
        for _ in $(seq 200); do
            other_win="$(xdotool search --name '^xlogo$' 2>/dev/null | head -n1)"
            [ -n "$other_win" ] && [ -n "$(stack_place "$other_win")" ] && break
            sleep 0.05
        done
        [ -n "$other_win" ] || fail "xlogo's window did not show"
    fi
    xdotool windowraise "$other_win"
    for _ in $(seq 100); do [ "$(stack_place "$other_win")" -lt "$(stack_place "$win")" ] && break; sleep 0.05; done
    [ "$(stack_place "$other_win")" -lt "$(stack_place "$win")" ] || fail "xlogo is not above Plenko"
}

# True once Plenko's window $win is above xlogo's, waited for up to 5 s.
plenko_on_top() {
    for _ in $(seq 100); do [ "$(stack_place "$win")" -lt "$(stack_place "$other_win")" ] && return 0; sleep 0.05; done
    return 1
}

# 1. A symbolic link as the lock file.
mkdir -p "$XDG_DATA_HOME/orvu/plenko"
lock="$XDG_DATA_HOME/orvu/plenko/.workbook.automerge.lock"
ln -s "$dir/lock-target" "$lock"
"$plenko" >"$dir/link.out" 2>"$dir/link.err" &
second=$!
pids+=($second)
box="$(message_window)"
[ -n "$box" ] || fail "no message window for a symbolic link as the lock"
[ "$(cat "$dir/link.err")" = "Plenko cannot lock its workbook ($book): $lock is a symbolic link" ] ||
    fail "with a symbolic link as the lock it said '$(cat "$dir/link.err")'"
"$wm_delete" "$box" || fail "could not close the message window"
end_of "$second"
[ "$status" = 1 ] || fail "with a symbolic link as the lock: exit status $status, expected 1"
[ -e "$dir/lock-target" ] && fail "the lock's symbolic link was followed"
[ -s "$dir/link.out" ] && fail "the refused start wrote to stdout"
rm -f "$lock"

# 2. A data folder where nothing can be written: no lock file beside the workbook can be made.
ro_data="$dir/rodata"
mkdir -p "$ro_data"
if unshare -m --propagation private mount --bind -o ro "$ro_data" "$ro_data" 2>/dev/null; then
    cat >"$dir/ro_plenko" <<WRAP
#!/bin/bash
exec unshare -m --propagation private bash -c 'mount --bind -o ro "\$XDG_DATA_HOME" "\$XDG_DATA_HOME" && exec "\$0"' "$plenko"
WRAP
    chmod +x "$dir/ro_plenko"
    real_plenko="$plenko"
    real_data="$XDG_DATA_HOME"
    export XDG_DATA_HOME="$ro_data"
    plenko="$dir/ro_plenko"
    start_plenko
    first="$app"
    ro_book="$ro_data/orvu/plenko/workbook.automerge"
    [ -n "$(ls "$XDG_RUNTIME_DIR"/plenko-*.lock 2>/dev/null)" ] || fail "no lock in the runtime folder"
    [ -S "$(ls "$XDG_RUNTIME_DIR"/plenko-*.lock | sed 's/\.lock$/.raise/')" ] ||
        fail "no raise socket in the runtime folder"
    mkdir -p -m 700 "$dir/runtime2"
    for where in read-only "read-only, another runtime folder" writable; do
        [ "$where" = writable ] && plenko="$real_plenko"
        runtime="$XDG_RUNTIME_DIR"
        [ "$where" = "read-only, another runtime folder" ] && runtime="$dir/runtime2"
        other_on_top
        XDG_RUNTIME_DIR="$runtime" timeout 20 "$plenko" >"$dir/ro.out" 2>"$dir/ro.err"
        status=$?
        [ "$status" = 1 ] || fail "second start on a data folder $where: exit status $status, expected 1"
        [ "$(cat "$dir/ro.err")" = "Plenko is already running with this workbook ($ro_book)" ] ||
            fail "second start on a data folder $where said '$(cat "$dir/ro.err")'"
        plenko_on_top || fail "the second start on a data folder $where did not raise the first"
    done
    [ "$(pgrep -x -P $$ plenko | wc -l)" -le 1 ] || fail "more than one Plenko runs"
    kill -TERM "$first"
    end_of "$first"
    [ "$status" = running ] && fail "Plenko on a read-only data folder did not end at SIGTERM"
    plenko="$real_plenko"
    export XDG_DATA_HOME="$real_data"
else
    echo "skipped: the read-only data folder needs a mount namespace (unshare -m, as root)"
fi

# 2b. A data folder of mode 555, for a user it binds (not root): no lock file can be made beside
#     the workbook, and a second start is refused all the same.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    nd="$(mktemp -d)"
    trap 'rm -rf "$nd"; cleanup' EXIT
    mkdir -p "$nd/home" "$nd/data/orvu/plenko" "$nd/runtime"
    chown -R 65534:65534 "$nd"
    chmod 755 "$nd"
    chmod 700 "$nd/runtime"
    chmod 555 "$nd/data/orvu/plenko"
    cat >"$dir/nobody_plenko" <<WRAP
#!/bin/bash
exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$nd/home" XDG_DATA_HOME="$nd/data" \
    XDG_RUNTIME_DIR="$nd/runtime" XDG_CONFIG_HOME="$nd/home/config" "$plenko"
WRAP
    chmod 755 "$dir/nobody_plenko"
    real_plenko="$plenko"
    plenko="$dir/nobody_plenko"
    start_plenko
    first="$app"
    timeout 20 "$plenko" >"$dir/555.out" 2>"$dir/555.err"
    status=$?
    [ "$status" = 1 ] || fail "second start on a data folder of mode 555: exit status $status, expected 1"
    [ "$(cat "$dir/555.err")" = "Plenko is already running with this workbook ($nd/data/orvu/plenko/workbook.automerge)" ] ||
        fail "second start on a data folder of mode 555 said '$(cat "$dir/555.err")'"
    [ -z "$(ls -A "$nd/data/orvu/plenko")" ] || fail "files appeared in the folder of mode 555"
    kill -TERM "$first"
    end_of "$first"
    [ "$status" = running ] && fail "Plenko on a data folder of mode 555 did not end at SIGTERM"
    plenko="$real_plenko"
    rm -rf "$nd"
else
    echo "skipped: the data folder of mode 555 needs another user to bind (run as root with setpriv)"
fi

# 3. A stopped first Plenko.
start_plenko
first="$app"
kill -STOP "$first"
trap 'kill -CONT "$first" 2>/dev/null; cleanup' EXIT
# Ten second starts at once, without a display of theirs to show a message window on.
quiet=(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy)
for i in $(seq 10); do
    (
        t0=$(now_ms)
        "${quiet[@]}" timeout 30 "$plenko" >"$dir/s$i.out" 2>"$dir/s$i.err"
        echo "$? $(($(now_ms) - t0))" >"$dir/s$i.res"
    ) &
done
wait_for_results() {
    for _ in $(seq 600); do
        local all=1
        for i in $(seq 10); do [ -s "$dir/s$i.res" ] || all=0; done
        [ $all = 1 ] && return 0
        sleep 0.05
    done
    return 1
}
wait_for_results || fail "second starts against a stopped Plenko still run after 30 s"
times=""
for i in $(seq 10); do
    read -r status ms <"$dir/s$i.res"
    times="$times $ms"
    [ "$status" = 1 ] || fail "second start $i against a stopped Plenko: exit status $status after $ms ms"
    [ "$(cat "$dir/s$i.err")" = "Plenko is already running with this workbook ($book) but does not answer" ] ||
        fail "second start $i said '$(cat "$dir/s$i.err")'"
    # Generous: the budget is 2 s, a busy machine may add to the start.
    [ "$ms" -lt 8000 ] || fail "second start $i took $ms ms"
done
echo "ten second starts against a stopped Plenko ended after (ms):$times"

# One more, ended by SIGTERM while it waits for the answer.
"${quiet[@]}" "$plenko" >"$dir/term.out" 2>"$dir/term.err" &
waiting=$!
pids+=($waiting)
asking "$waiting" || fail "the start to be ended by SIGTERM does not ask the running Plenko ($(cat "$dir/term.err"))"
t0=$(now_ms)
kill -TERM "$waiting"
end_of "$waiting"
took=$(($(now_ms) - t0))
echo "a waiting second start was gone $took ms after SIGTERM"
[ "$status" = 1 ] || fail "a waiting second start ended by SIGTERM: exit status $status"
[ "$(cat "$dir/term.err")" = "Plenko is already running with this workbook ($book)" ] ||
    fail "a waiting second start ended by SIGTERM said '$(cat "$dir/term.err")'"
[ "$took" -lt 3000 ] || fail "a waiting second start took $took ms to end at SIGTERM"

# One on the display: the message window shows; SIGTERM ends it there too.
for ending in close TERM; do
    "$plenko" >"$dir/shown.out" 2>"$dir/shown.err" &
    second=$!
    pids+=($second)
    box="$(message_window)"
    [ -n "$box" ] || fail "no message window for a Plenko that does not answer"
    [ "$(cat "$dir/shown.err")" = "Plenko is already running with this workbook ($book) but does not answer" ] ||
        fail "the start on the display said '$(cat "$dir/shown.err")'"
    # The message window may be shown by a process of its own.
    helpers="$(pgrep -P "$second")"
    if [ "$ending" = close ]; then
        "$wm_delete" "$box" || fail "could not close the message window"
        want=1
    else
        kill -TERM "$second"
        want=143
    fi
    end_of "$second"
    [ "$status" = "$want" ] || fail "with its message window ended by $ending: exit status $status, expected $want"
    for _ in $(seq 100); do [ -z "$(xwininfo -root -tree | grep '"Plenko":')" ] && break; sleep 0.05; done
    [ -z "$(xwininfo -root -tree | grep '"Plenko":')" ] || fail "the message window stayed after $ending"
    for h in $helpers; do
        for _ in $(seq 100); do kill -0 "$h" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$h" 2>/dev/null && fail "the message window's process $h stayed after $ending"
    done
done

# The first one, woken, still closes normally.
kill -CONT "$first"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key ctrl+q
end_of "$first"
[ "$status" = 0 ] || fail "the woken Plenko ended with status $status"

# 4. A second start in another network namespace (as root), where the lock's name does not reach:
#    the lock file beside the workbook refuses it, and the socket file beside it raises the first.
start_plenko
first="$app"
if unshare -n true 2>/dev/null; then
    other_on_top
    timeout 20 unshare -n "$plenko" >"$dir/netns.out" 2>"$dir/netns.err"
    status=$?
    [ "$status" = 1 ] || fail "second start in another network namespace: exit status $status, expected 1"
    [ "$(cat "$dir/netns.err")" = "Plenko is already running with this workbook ($book)" ] ||
        fail "second start in another network namespace said '$(cat "$dir/netns.err")'"
    plenko_on_top || fail "the second start in another network namespace did not raise the first"
else
    echo "skipped: another network namespace needs unshare -n (as root)"
fi

# 5. The data folder removed while Plenko runs: it holds no lock file any more, and a second start
#    still finds it and raises it.
rm -rf "$XDG_DATA_HOME"
other_on_top
timeout 20 "$plenko" >"$dir/gone.out" 2>"$dir/gone.err"
status=$?
[ "$status" = 1 ] || fail "second start after the data folder was removed: exit status $status, expected 1"
[ "$(cat "$dir/gone.err")" = "Plenko is already running with this workbook ($book)" ] ||
    fail "second start after the data folder was removed said '$(cat "$dir/gone.err")'"
plenko_on_top || fail "the second start after the data folder was removed did not raise the first"
[ "$(pgrep -x -P $$ plenko | wc -l)" -le 1 ] || fail "more than one Plenko runs"
kill -TERM "$first"
end_of "$first"
[ "$status" = running ] && fail "Plenko without its data folder did not end at SIGTERM"
echo ok
