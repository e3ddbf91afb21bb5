#!/usr/bin/env bash
# velutrin.exe started as the elevated touchpad helper with a result file
# that is not one of its own: it switches nothing, writes nothing, says why
# and ends with 1 before any window, thread or data folder exists.
#   windows_touchpad_helper_test.sh <velutrin.exe>
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

target=$(winepath -w "$work/protected.txt")
status=0
wine "$program" --touchpad-mode=disable "--touchpad-result=$target" > "$work/out" 2> "$work/err" || status=$?
[ "$status" -eq 1 ] || { cat "$work/out" "$work/err"; echo "the helper ended with $status, not 1"; exit 1; }
[ ! -e "$work/protected.txt" ] || { echo "the helper wrote a file it does not own"; exit 1; }
grep -q "refusing the touchpad result file" "$work/err" || { cat "$work/err"; echo "no reason given"; exit 1; }
if grep -q "runtime directory:" "$work/out"; then echo "the helper started the program"; exit 1; fi
echo "a foreign result file: refused with 1, nothing written"
