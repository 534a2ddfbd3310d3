#!/bin/bash
# Every screenshot scene, no scene and unknown names, at the default size and at 800x600, with
# fresh XDG folders: one stdout line naming the file, a PNG of the asked size that an
# independent reader decodes, the same bytes on a second run, and no workbook file written.
# usage: shot_check.sh PLENKO PNG_CHECK
set -u
plenko="$1"
checker="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

scenes="file format more docsettings editing pointmode summary multiselect tabmenu fbarselect
        commandpalette fillseries scrollbars pasteformula loading error conflict reducedmotion charts
        comments"
shot() { # name size(or -) output
    local args=(--shot "$3")
    [ "$1" = "-" ] || args+=(--scene "$1")
    [ "$2" = "-" ] || args+=(--size "$2")
    "$plenko" "${args[@]}"
}
for size in - 800x600; do
    w=1280 h=800
    [ "$size" = "-" ] || { w=800; h=600; }
    for scene in $scenes - File nosuchscene; do
        out="$dir/$scene-$size.png"
        line="$(shot "$scene" "$size" "$out")" || fail "$scene $size exited non-zero"
        [ "$line" = "plenko: wrote shot to $out" ] || fail "$scene $size printed '$line'"
        /usr/bin/python3 "$checker" --size-only "$out" "$w" "$h" || fail "$scene $size: not a ${w}x$h PNG"
        shot "$scene" "$size" "$dir/again.png" >/dev/null || fail "$scene $size second run"
        cmp -s "$out" "$dir/again.png" || fail "$scene $size differs between runs"
    done
    cmp -s "$dir/charts-$size.png" "$dir/comments-$size.png" || fail "charts and comments differ"
    cmp -s "$dir/--$size.png" "$dir/File-$size.png" || fail "File is not the default scene"
    cmp -s "$dir/--$size.png" "$dir/nosuchscene-$size.png" || fail "an unknown scene is not the default"
    cmp -s "$dir/--$size.png" "$dir/file-$size.png" && fail "the file scene shows nothing of its own"
done
[ -z "$(find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME" -type f)" ] || fail "a screenshot run wrote files"

# A PNG that cannot be written: the message, a failing status and no line.
if line="$("$plenko" --shot /proc/plenko-none/x.png 2>"$dir/err")"; then fail "unwritable path accepted"; fi
[ -z "$line" ] || fail "printed '$line' for an unwritable path"
grep -q '^Plenko screenshot failed: ' "$dir/err" || fail "message: $(cat "$dir/err")"
# A size past the UI layer's cap is refused and nothing is written.
if "$plenko" --shot "$dir/big.png" --size 20000x10 >/dev/null 2>&1; then fail "20000x10 accepted"; fi
[ ! -e "$dir/big.png" ] || fail "wrote a refused size"
echo ok
