#!/bin/sh
# Runs the portal tests against the fake portal on the private bus that dbus-run-session made.
set -u
test_binary="$1"
here="$(dirname "$0")"
export FAKE_PORTAL_LOG="$(mktemp)"
/usr/bin/python3 "$here/fake_portal.py" &
portal=$!
ORVU_PORTAL_TEST=fake "$test_binary" --gtest_filter='PortalFake.*'
status=$?
kill "$portal" 2>/dev/null
wait "$portal" 2>/dev/null
rm -f "$FAKE_PORTAL_LOG"
exit $status
