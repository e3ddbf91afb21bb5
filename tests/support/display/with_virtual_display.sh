#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb chooses a free display
# number itself (-displayfd), so parallel runs never race for one.
#   with_virtual_display.sh <command> [arguments...]
set -euo pipefail
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3> "$work/display"
# -noreset: the server would otherwise start over each time its last client
# leaves, and refuse the next test client that connects meanwhile.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "no virtual display"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
status=0
"$@" || status=$?
exit "$status"
