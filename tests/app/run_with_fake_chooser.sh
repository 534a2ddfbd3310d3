#!/bin/sh
# Runs the application's chooser tests against the fake portal on the private bus that
# dbus-run-session made, with a private data folder so no real workbook is touched.
set -u
test_binary="$1"
here="$(dirname "$0")"
work="$(mktemp -d)"
export FAKE_CHOOSER_ANSWER="$work/answer"
export XDG_DATA_HOME="$work/data"
: >"$FAKE_CHOOSER_ANSWER"
/usr/bin/python3 "$here/fake_chooser.py" &
portal=$!
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop 2>/dev/null | grep -q true; do
    i=$((i + 1))
    [ "$i" -lt 200 ] || { echo "the fake portal did not start"; kill "$portal"; exit 1; }
    sleep 0.05
done
PLENKO_CHOOSER_TEST=fake "$test_binary" --gtest_filter='ChooserEndToEnd.*'
status=$?
kill "$portal" 2>/dev/null
wait "$portal" 2>/dev/null
rm -rf "$work"
exit $status
