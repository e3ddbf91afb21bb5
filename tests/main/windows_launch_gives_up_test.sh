#!/usr/bin/env bash
# velutrin.exe (run under Wine) started while another Velutrin holds the
# session's claim and never takes the launch (one stuck in its quit): after
# its few seconds of waiting the launch gives up, and the user, who started
# it from the desktop and sees no log, is told so in a box, in the language
# of the settings. A quit request (the tray's Exit starts one every time) that
# gives up says that Velutrin could not be closed, not that it did not start.
#   windows_launch_gives_up_test.sh <velutrin.exe> <windows_session_probe.exe>
set -euo pipefail
program=$1
probe=$2
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

wine "$probe" hold-claim com.velutrin 120 > "$work/holder" &
holder_pid=$!
trap 'kill "$holder_pid" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 300); do grep -qs "^holding" "$work/holder" && break; sleep 0.1; done
grep -qs "^holding" "$work/holder" || { cat "$work/holder"; echo "the claim could not be held"; exit 1; }

mkdir -p "$work/runtime"
echo '{"general": {"ui_language": "de"}}' > "$work/runtime/Velutrin.ini"
# expect_refusal_box <name> <box text> <log line> <arguments...>: the launch
# gives up, shows the box and ends with a code other than 0, having written
# the line that says why.
expect_refusal_box() {
  local name=$1 text=$2 line=$3
  shift 3
  start_instance wine "$program" --runtime-dir="$(winepath -w "$work/runtime")" "$@"
  wine "$probe" answer-box Velutrin > "$work/box" || { cat "$work/box" "$work/err"; echo "$name showed no box"; exit 1; }
  cat "$work/box"
  grep -q "^box: $text" "$work/box" || { echo "the box of $name does not say, in the settings' language: $text"; exit 1; }
  local status=0
  wait "$instance_pid" || status=$?
  instance_pid=""
  [ "$status" -ne 0 ] || { echo "$name ended with 0"; exit 1; }
  grep -q "$line" "$work/err" || { cat "$work/err"; echo "the log does not say why $name gave up"; exit 1; }
  echo "$name told the user in a box and ended with $status"
}
expect_refusal_box "the launch that gave up" \
  "Velutrin wurde nicht gestartet: Das bereits laufende Velutrin hat nicht rechtzeitig geantwortet." \
  "the running Velutrin did not take this launch in time"
expect_refusal_box "the quit request that gave up" \
  "Velutrin konnte nicht beendet werden: Das laufende Velutrin hat nicht rechtzeitig geantwortet." \
  "failed to hand the quit request over: the running Velutrin did not take this launch in time" --quit-app
