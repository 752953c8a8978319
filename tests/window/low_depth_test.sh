#!/usr/bin/env bash
# On an 8-bit X screen Qt cannot paint: the program must say so and stop, not crash while
# drawing its first boxes. Run inside xsession.sh with XSESSION_DEPTH=8: low_depth_test.sh PROGRAM
set -u
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"  # no udm.vrk here: without the check, the start-up boxes are what crashes
timeout 30 "$program" 2>"$folder/err" >/dev/null
status=$?
if [ $status -ne 1 ]; then
    echo "FAIL: exit status $status, expected 1 (139 is a crash, 124 a window left up)"
    cat "$folder/err"
    exit 1
fi
if ! grep -q "cannot draw its window on this display: it has 8 bits per pixel" "$folder/err"; then
    echo "FAIL: no clear message on standard error:"
    cat "$folder/err"
    exit 1
fi
echo "ok: $(grep 'cannot draw' "$folder/err")"
