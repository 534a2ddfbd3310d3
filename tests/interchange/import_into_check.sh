#!/bin/sh
# plenko-dev import FILE --into OUT, then plenko-dev sheets OUT: what a user gets from importing
# FILE into a new workbook, compared with the expected status and sheets (identities, which are
# fresh each time, left out).
set -eu
dev=$1 file=$2 expected=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
{
    "$dev" import "$file" --into "$out/book.automerge"
    "$dev" sheets "$out/book.automerge" | grep -v '"identity"'
} | diff -u "$expected" -
