#!/usr/bin/env bash
# velutrin.exe on a system without the web view runtime (Wine has none): it
# starts, tells the user once that page windows need the runtime, keeps
# running in the background, and a second launch with --quit-app ends it
# with 0.
#   windows_no_runtime_test.sh <velutrin.exe>
set -euo pipefail
program=$1
work=$(mktemp -d)
instance_pid=""
cleanup() {
  [ -n "$instance_pid" ] && kill "$instance_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A settings file makes this a later run, so no first-run window is asked for.
mkdir -p "$work/runtime"
echo '{}' > "$work/runtime/Velutrin.ini"
runtime_dir=$(winepath -w "$work/runtime")

wine "$program" --runtime-dir="$runtime_dir" > "$work/out" 2> "$work/err" &
instance_pid=$!
for _ in $(seq 600); do grep -q "runtime directory:" "$work/out" && break; sleep 0.1; done
grep -q "runtime directory:" "$work/out" || { cat "$work/out" "$work/err"; echo "the program did not finish set-up"; exit 1; }

sleep 1
kill -0 "$instance_pid" 2>/dev/null || { cat "$work/err"; echo "the program ended without a runtime"; exit 1; }
# The notice itself, once; a window asked for later fails with the same
# reason in its own log line.
told=$(grep -c "^\[velutrin\] Velutrin's windows need the Microsoft WebView2 Runtime" "$work/err" || true)
[ "$told" -eq 1 ] || { cat "$work/err"; echo "the missing runtime was reported $told times, not once"; exit 1; }
echo "without the runtime: running, told once"

wine "$program" --quit-app
status=0
wait "$instance_pid" || status=$?
instance_pid=""
[ "$status" -eq 0 ] || { cat "$work/err"; echo "instance ended with $status"; exit 1; }
echo "instance ended with 0 after --quit-app"
