#!/usr/bin/env bash
# velutrin.exe on a system without the web view runtime (Wine has none): it
# starts, tells the user once that page windows need the runtime, keeps
# running in the background, and a second launch with --quit-app ends it
# with 0.
#   windows_no_runtime_test.sh <velutrin.exe>
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

start_windows_instance "$program"
wait_for_setup

sleep 1
kill -0 "$instance_pid" 2>/dev/null || { cat "$work/err"; echo "the program ended without a runtime"; exit 1; }
# The notice itself, once; a window asked for later fails with the same
# reason in its own log line.
told=$(grep -c "^\[velutrin\] Velutrin's windows need the Microsoft WebView2 Runtime" "$work/err" || true)
[ "$told" -eq 1 ] || { cat "$work/err"; echo "the missing runtime was reported $told times, not once"; exit 1; }
echo "without the runtime: running, told once"

quit_instance wine "$program" --quit-app
echo "instance ended with 0 after --quit-app"
