#!/bin/bash
# Clipboard holders that misbehave (tests/app/clipboard_holder.c), met in a real window on a
# private Xvfb, with the status line read through AT-SPI (atspi_check.py) as a screen reader hears
# it and the cells through the saved workbook:
# - a holder answering in 1.9 s, and twenty Control+V within a second into an open cell edit: one
#   paste into that edit once the holder answered;
# - a holder that destroys the reader's window: Plenko lives, says why, and a paste from xclip
#   after it lands;
# - a holder of an empty text, with a copy of our own older than it: nothing is pasted, and the
#   status says the clipboard is empty;
# - a holder announcing a 48 MB transfer in parts: refused, and the reader's memory stays low (not
#   checked when the server itself takes longer than the answer's wait to take the announcement);
# - xclip holding only an image: nothing is pasted, and the status says the clipboard holds no text;
# - xclip holding a text with NUL bytes: stored with U+FFFD in their place;
# - a copy and a cut of our own, whose clipboard another program took and then ended with: nothing
#   is pasted, nothing moved, the status says the clipboard is empty; a later xclip paste lands;
# - a holder that writes the text at once and says so 600 ms later; Control+V, Escape, Control+V: the
#   late answer to the read given up is not taken for the next one's, and the text is pasted;
# - "same" cut from A12, another program taking the clipboard with "same": Control+V at B12 pastes
#   that program's text, and A12 keeps its own.
# usage: dbus-run-session -- clipboard_holder_check.sh PLENKO PEER_DIR HOLDER
set -u
plenko="$1"
peer="$2"
holder_bin="$3"
here="$(dirname "$0")"
source "$here/xvfb_session.sh"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done

# Replaces the clipboard's holder with xclip holding file $2 as type $1 only.
hold_file() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    xclip -i -selection clipboard -quiet -t "$1" "$2" >/dev/null 2>&1 &
    holder=$!
    pids+=($holder)
    sleep 0.5
}
click_cell() { xdotool mousemove --window "$win" "$(cell_x "$1")" "$(cell_y "$2")" click 1; sleep 0.3; }
status_is() { /usr/bin/python3 "$here/atspi_check.py" status "$1" || fail "the status line after $2"; }
alive() { kill -0 "$app" 2>/dev/null || fail "the window ended $1"; }

start_plenko

# Twenty presses on a slow holder: one read, the rest answered by it.
hold slow "slow"
click_cell 0 0
xdotool type --delay 40 "x"
start=$(date +%s%N)
xdotool key --delay 20 --repeat 20 ctrl+v
pressed=$((($(date +%s%N) - start) / 1000000))
# The edit stays open until the holder has answered: a paste aimed at an edit closed meanwhile
# lands nowhere.
sleep 2.5
xdotool key Return
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow"}}]'
took=$((($(date +%s%N) - start) / 1000000))
echo "twenty presses ($pressed ms) on a holder answering in 1.9 s: the edit committed and saved after $took ms"
# The presses take about a second, the one read 1.9 s; a read per press would take 38 s.
[ "$took" -lt $((pressed + 5000)) ] || fail "the window answered $took ms after the presses began"

# A holder that destroys the reader's window.
hold destroy
click_cell 0 1
xdotool key ctrl+v
sleep 0.5
alive "on a holder that destroyed the reader's window"
status_is "The clipboard's text could not be read: the program holding it broke off the transfer" \
    "a holder destroyed the reader's window"
hold xclip "after"
xdotool key ctrl+v
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after"}}]'

# An empty text held elsewhere after a copy of our own: no paste of ours.
click_cell 0 0
xdotool key ctrl+c
sleep 0.3
hold empty
click_cell 0 2
xdotool key ctrl+v
status_is "Clipboard is empty" "a paste of an empty text"

# A 48 MB announcement: its first unit is read, not the whole of it.
hwm() { awk '/^VmHWM/ {print $2}' "/proc/$app/status"; }
before=$(hwm)
hold incr 50331648
click_cell 0 3
xdotool key ctrl+v
refusal="The clipboard holds more than 16 MB of text; nothing was pasted"
if /usr/bin/python3 "$here/atspi_check.py" status "$refusal" >/dev/null; then
    grown=$(($(hwm) - before))
    echo "a 48 MB announcement raised the peak memory by $grown kB"
    [ "$grown" -lt 16384 ] || fail "the peak memory grew by $grown kB on a 48 MB announcement"
else
    # A server too busy to take 48 MB within the answer's 2 seconds leaves nothing to learn here.
    took=$(sed -n 's/^announced in \([0-9]*\) ms$/\1/p' "$dir/holder.out")
    [ -n "$took" ] && [ "$took" -gt 1500 ] || fail "a 48 MB announcement was not refused (the server took it in ${took:-?} ms)"
    echo "skipped the 48 MB announcement: the server took $took ms to take it"
fi
alive "on a 48 MB announcement"

# Nothing of the empty or refused pastes reached the workbook.
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after"}}]'

# An image and nothing else: no text to paste.
python3 - "$dir/image.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\xff\x00\x00" * 2 for _ in range(2))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
hold_file image/png "$dir/image.png"
click_cell 0 4
xdotool key ctrl+v
status_is "The clipboard holds no text (an image, perhaps); nothing was pasted" "a paste of an image"

# NUL bytes in a text: U+FFFD in their place, so what is stored is what is shown.
printf 'nul\0inside\0' >"$dir/nul.txt"
hold_file UTF8_STRING "$dir/nul.txt"
click_cell 0 5
xdotool key ctrl+v
expect_book $'[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,5":"nul\xef\xbf\xbdinside\xef\xbf\xbd"}}]'
book_now=$'[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,5":"nul\xef\xbf\xbdinside\xef\xbf\xbd"}}]'

# A copy, then a cut, of our own; another program takes the clipboard and ends, with no clipboard
# manager to keep its text: nobody holds it, and our older record is not pasted.
for key in ctrl+c ctrl+x; do
    click_cell 0 0
    xdotool key "$key"
    sleep 0.3
    hold xclip "gone"
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    holder=""
    click_cell 2 0
    xdotool key ctrl+v
    status_is "Clipboard is empty" "a paste after $key when the clipboard's next holder ended"
    expect_book "$book_now"
done
# A later holder's text is pasted; the cut is still not carried out.
hold xclip "later"
xdotool key ctrl+v
expect_book $'[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,5":"nul\xef\xbf\xbdinside\xef\xbf\xbd","2,0":"later"}}]'
alive "after the pastes of an image, NULs and a clipboard nobody holds"

nul=$'nul\xef\xbf\xbdinside\xef\xbf\xbd'

# Control+V, Escape, Control+V a moment later, on a holder whose answer to the first read comes
# after the second read began (the reader's connection opened again, its window maybe given the id
# of the first read's).
hold late-notice "notice" 600
click_cell 1 6
xdotool key ctrl+v
sleep 0.25
xdotool key Escape
sleep 0.15
xdotool key ctrl+v
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,5":"'"$nul"'","1,6":"notice","2,0":"later"}}]'
requests=$(grep -c request "$dir/holder.out")
[ "$requests" = 2 ] || fail "Control+V, Escape, Control+V asked the holder $requests times"

# A cut of our own, and another program taking the clipboard with the same words: that program's
# text is pasted as typed, and the cut is not carried out.
type_in 0 11 "same"
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,11":"same","0,5":"'"$nul"'","1,6":"notice","2,0":"later"}}]'
click_cell 0 11
xdotool key ctrl+x
sleep 0.3
hold xclip "same"
click_cell 1 11
xdotool key ctrl+v
expect_book '[{"name":"Sheet1","cells":{"0,0":"xslow","0,1":"after","0,11":"same","0,5":"'"$nul"'","1,11":"same","1,6":"notice","2,0":"later"}}]'
alive "after a late answer to a read given up, and a cut whose words another program holds"
echo "clipboard holder check passed"
