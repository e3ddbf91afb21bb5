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
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

start_windows_instance "$program"
wait_for_setup
wait_for_window "$probe" VelutrinTrayWindow

wine "$probe" end-session > "$work/probe" || { cat "$work/probe" "$work/err"; echo "the session's end was not answered"; exit 1; }
cat "$work/probe"
expect_instance_end "at the session's end"
# Windows' own per-thread input windows aside, nothing of the program may be
# left when the message returns.
if grep "^left: " "$work/probe" | grep -v -e "^left: IME$" -e "^left: MSCTFIME UI$" | grep -q .; then
  echo "WM_ENDSESSION returned while parts of the program were still there"
  exit 1
fi
echo "the session's end was held until the quit had finished, and the program ended with 0"
