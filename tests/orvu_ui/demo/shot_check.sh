#!/bin/sh
# The demo renders a scene through --shot: one stdout line naming the file, a PNG of the asked
# size that an independent reader decodes, and the same bytes on a second run.
set -eu
demo="$1"
checker="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

out="$("$demo" --shot "$dir/sub/out.png" --scene hello --size 640x400)"
[ "$out" = "plenko: wrote shot to $dir/sub/out.png" ] || { echo "unexpected stdout: $out"; exit 1; }
/usr/bin/python3 "$checker" --size-only "$dir/sub/out.png" 640 400

"$demo" --shot "$dir/again.png" --scene hello --size 640x400 >/dev/null
cmp "$dir/sub/out.png" "$dir/again.png"

# Without a size the shot is 1280x800; without --shot nothing is written or printed.
"$demo" --shot "$dir/default.png" >/dev/null
/usr/bin/python3 "$checker" --size-only "$dir/default.png" 1280 800
[ -z "$("$demo" --scene hello)" ] || { echo "printed without --shot"; exit 1; }

# A bad size is refused with a message and a failing status.
if "$demo" --shot "$dir/x.png" --size 0x5 2>"$dir/err"; then echo "accepted 0x5"; exit 1; fi
grep -q -- "--size" "$dir/err"
echo ok
