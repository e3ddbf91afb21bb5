#!/usr/bin/env bash
# Runs a command with a window manager on the display already given in
# DISPLAY (start it inside with_virtual_display.sh). Openbox, as a desktop's
# window manager would, moves a window on the program's request and stacks,
# focuses and places it; without one X does none of that.
#   with_window_manager.sh <command> [arguments...]
set -euo pipefail
: "${DISPLAY:?no display}"
command -v openbox > /dev/null || { echo "openbox is not installed (scripts/deps/shell.apt)"; exit 1; }
log=$(mktemp)
openbox --sm-disable > "$log" 2>&1 &
wm_pid=$!
cleanup() {
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
status=0
"$@" || status=$?
exit "$status"
