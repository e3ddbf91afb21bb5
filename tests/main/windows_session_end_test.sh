#!/usr/bin/env bash
# velutrin.exe at sign-out (run under Wine): the session's end runs the
# program's quit, and WM_ENDSESSION returns only once the quit's last step
# is done. Windows may end the process as soon as the message returns, so at
# that moment none of the program's parts may be left: the tray, made at
# set-up and ended among the last, must already be gone.
#   windows_session_end_test.sh <velutrin.exe> <windows_session_probe.exe>
set -euo pipefail
program=$1
probe=$2
work=$(mktemp -d)
instance_pid=""
cleanup() {
  [ -n "$instance_pid" ] && kill "$instance_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/runtime"
echo '{}' > "$work/runtime/Velutrin.ini"
runtime_dir=$(winepath -w "$work/runtime")

wine "$program" --runtime-dir="$runtime_dir" > "$work/out" 2> "$work/err" &
instance_pid=$!
for _ in $(seq 600); do grep -q "runtime directory:" "$work/out" && break; sleep 0.1; done
grep -q "runtime directory:" "$work/out" || { cat "$work/out" "$work/err"; echo "the program did not finish set-up"; exit 1; }
for _ in $(seq 100); do wine "$probe" has-window VelutrinTrayWindow && break; sleep 0.1; done
wine "$probe" has-window VelutrinTrayWindow || { cat "$work/err"; echo "no tray window after set-up"; exit 1; }

wine "$probe" end-session > "$work/probe" || { cat "$work/probe" "$work/err"; echo "the session's end was not answered"; exit 1; }
cat "$work/probe"
status=0
wait "$instance_pid" || status=$?
instance_pid=""
[ "$status" -eq 0 ] || { cat "$work/err"; echo "the program ended with $status at the session's end"; exit 1; }
# Windows' own per-thread input windows aside, nothing of the program may be
# left when the message returns.
if grep "^left: " "$work/probe" | grep -v -e "^left: IME$" -e "^left: MSCTFIME UI$" | grep -q .; then
  echo "WM_ENDSESSION returned while parts of the program were still there"
  exit 1
fi
echo "the session's end was held until the quit had finished, and the program ended with 0"
