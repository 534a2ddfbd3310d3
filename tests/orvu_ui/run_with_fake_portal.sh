#!/bin/sh
# Runs the portal tests (or those the second argument selects) against the fake portal on the
# private bus that dbus-run-session made.
set -u
test_binary="$1"
filter="${2:-PortalFake.*}"
here="$(dirname "$0")"
export FAKE_PORTAL_LOG="$(mktemp)"
/usr/bin/python3 "$here/fake_portal.py" &
portal=$!
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop 2>/dev/null | grep -q true; do
    i=$((i + 1))
    [ "$i" -lt 200 ] || { echo "the fake portal did not start"; kill "$portal"; exit 1; }
    sleep 0.05
done
ORVU_PORTAL_TEST=fake "$test_binary" --gtest_filter="$filter"
status=$?
kill "$portal" 2>/dev/null
wait "$portal" 2>/dev/null
rm -f "$FAKE_PORTAL_LOG"
exit $status
