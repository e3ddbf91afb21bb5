#!/usr/bin/env bash
# velutrin.exe (run under Wine) asked to quit at moments of its start: a later
# launch's --quit-app the moment the instance has claimed the session (before
# the application exists, so the request waits for it), once set-up has
# begun and once the tray icon is up, and the tray's Exit once the icon is up
# (its menu opened and Exit chosen as a user does); and the session's end the moment its
# window exists. Each moment is an event the program shows, never a fixed
# time. The program must end with 0 within the limit below of the quit being
# handed over, with no question to its UI thread left waiting; the session's
# end must be held until the quit's last step and no longer, and the
# instance's claim let go only at that step.
# A launch made the moment each quit is handed over ("--open-window=settings")
# must not be lost with the quitting program: it waits for the claim, becomes
# the next instance and carries out its request.
# Every start but one is a later run without the speech model, so the voice
# prompt is asked for, as at every such user's start; that one has a stand-in
# model as large as a real one, whose load runs through the quit.
#   windows_quit_at_start_test.sh <velutrin.exe> <windows_session_probe.exe>
set -euo pipefail
program=$1
probe=$2
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"
# The bound the program keeps for any quit. A quiet machine ends in a few
# hundred milliseconds; a quit that waited out a dropped question took ten
# seconds. The margin is for machines whose every core is taken by other work.
limit_ms=2000

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# expect_quick_end <name> <handed-over ms>: the instance ends with 0 within
# the limit and left no question to the UI thread waiting.
expect_quick_end() {
  expect_instance_end "$1"
  local took=$(($(now_ms) - $2))
  echo "$1: ended with 0 ${took} ms after the quit was handed over"
  if grep -q "did not answer" "$work/err"; then
    cat "$work/err"; echo "$1: a question to the UI thread was left waiting"; exit 1
  fi
  [ "$took" -le "$limit_ms" ] || { cat "$work/err"; echo "$1: the quit took ${took} ms, more than ${limit_ms} ms"; exit 1; }
}

# fresh_start: a data folder of its own for each start.
fresh_start() {
  rm -rf "$work/runtime"
  start_windows_instance "$program"
}

later_pid=""
trap '[ -n "$later_pid" ] && kill "$later_pid" 2>/dev/null; cleanup' EXIT

# quit_launch <name>: a later launch's --quit-app, handed over when it ends;
# a launch made right then becomes the next instance.
quit_launch() {
  wine "$program" --quit-app || { cat "$work/err"; echo "$1: the quitting launch failed"; exit 1; }
  local handed_over
  handed_over=$(now_ms)
  launch_during_the_quit
  expect_quick_end "$1" "$handed_over"
  expect_next_instance "$1"
}

# launch_during_the_quit: the launch, with a data folder of its own.
launch_during_the_quit() {
  rm -rf "$work/later" "$work/later.out" "$work/later.err"
  mkdir -p "$work/later"
  echo '{}' > "$work/later/Velutrin.ini"
  wine "$program" --runtime-dir="$(winepath -w "$work/later")" --open-window=settings > "$work/later.out" 2> "$work/later.err" &
  later_pid=$!
}

# expect_next_instance <name>: the launch made during the quit became the
# instance and carried out its request (without the web view runtime the
# window cannot come up, and the program says so); a later --quit-app ends it.
expect_next_instance() {
  for _ in $(seq 600); do
    grep -qs "runtime directory:" "$work/later.out" && grep -qs "failed to open requested window" "$work/later.err" && break
    kill -0 "$later_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qs "runtime directory:" "$work/later.out" || {
    cat "$work/later.out" "$work/later.err"; echo "$1: the launch during the quit did not become the next instance"; exit 1; }
  grep -qs "failed to open requested window" "$work/later.err" || {
    cat "$work/later.err"; echo "$1: the next instance did not carry out the launch's request"; exit 1; }
  wine "$program" --quit-app || { cat "$work/later.err"; echo "$1: the next instance's quit failed"; exit 1; }
  local status=0
  wait "$later_pid" || status=$?
  later_pid=""
  [ "$status" -eq 0 ] || { cat "$work/later.err"; echo "$1: the next instance ended with $status"; exit 1; }
  echo "$1: the launch during the quit became the next instance and carried out its request"
}

wait_for_message_window() {
  for _ in $(seq 600); do wine "$probe" has-message-window "$1" && return 0; sleep 0.05; done
  cat "$work/err"; echo "no message-only window of class $1"; exit 1
}

fresh_start
wait_for_message_window com.velutrin.instance
quit_launch "--quit-app when the instance has claimed the session"

fresh_start
wait_for_setup
quit_launch "--quit-app when set-up has begun"

fresh_start
wait_for_setup
wait_for_window "$probe" VelutrinTrayWindow
quit_launch "--quit-app when the tray icon is up"

# The tray's Exit starts the program again with --quit-app as it quits: that
# launch ends by itself with 0 and leaves the next instance alone, as it
# comes and held back until the next instance holds the claim (a slow start
# on a busy machine). The instance runs from a folder of its own where the
# copy of itself that the Exit starts is the probe standing in for it.
tray_exit_case() {
  local name=$1 held=$2 tray="$work/tray"
  rm -rf "$tray" "$work/runtime"
  mkdir -p "$tray" "$work/runtime"
  echo '{}' > "$work/runtime/Velutrin.ini"
  local beside
  beside=$(dirname "$program")
  for file in "$beside"/*.dll; do ln -f "$file" "$tray/" 2>/dev/null || cp "$file" "$tray/"; done
  ln -f "$program" "$tray/velutrin-instance.exe" 2>/dev/null || cp "$program" "$tray/velutrin-instance.exe"
  ln -f "$probe" "$tray/Velutrin.exe" 2>/dev/null || cp "$probe" "$tray/Velutrin.exe"
  [ "$held" = held ] && touch "$tray/hold"
  start_instance wine "$tray/velutrin-instance.exe" --runtime-dir="$(winepath -w "$work/runtime")"
  wait_for_setup
  wait_for_window "$probe" VelutrinTrayWindow
  wine "$probe" tray-exit || { cat "$work/err"; echo "$name: the tray's Exit could not be chosen"; exit 1; }
  local exit_chosen
  exit_chosen=$(now_ms)
  launch_during_the_quit
  expect_quick_end "$name" "$exit_chosen"
  if [ "$held" = held ]; then
    for _ in $(seq 600); do grep -qs "runtime directory:" "$work/later.out" && break; sleep 0.1; done
    touch "$tray/release"
  fi
  for _ in $(seq 600); do [ -s "$tray/ended" ] && break; sleep 0.1; done
  [ "$(tr -d '\r\n' < "$tray/ended" 2>/dev/null)" = 0 ] || {
    echo "$name: the launch the tray's Exit started ended with $(cat "$tray/ended" 2>/dev/null || echo nothing)"; exit 1; }
  # The next instance still runs and takes a later launch (had the Exit's
  # launch quit it, the later one would become an instance of its own, and
  # is ended again here).
  wine "$program" --open-window=history > "$work/history.out" 2>&1 &
  local history_pid=$!
  for _ in $(seq 300); do kill -0 "$history_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$history_pid" 2>/dev/null; then
    wine "$program" --quit-app || true
    wait "$history_pid" || true
    cat "$work/later.err"; echo "$name: a later launch found no instance: the next one had ended"; exit 1
  fi
  wait "$history_pid" || { cat "$work/history.out"; echo "$name: a later launch failed"; exit 1; }
  opened() { grep -cs "failed to open requested window" "$work/later.err" || true; }
  for _ in $(seq 300); do [ "$(opened)" -ge 2 ] && break; sleep 0.1; done
  [ "$(opened)" -ge 2 ] || {
    cat "$work/later.out" "$work/later.err"; echo "$name: the next instance did not take a later launch"; exit 1; }
  expect_next_instance "$name"
}
tray_exit_case "the tray's Exit when the tray icon is up" as-it-comes
tray_exit_case "the tray's Exit when the tray icon is up, its launch held back" held

# The speech model's load starts with set-up's voice step and runs for
# seconds inside the runtime: the quit comes while it runs.
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../speech/tools/make_test_models.py" "$work/models" --padded 600
rm -rf "$work/runtime"
mkdir -p "$work/runtime/models"
cp -rl "$work/models/padded" "$work/runtime/models/velutrin-model-v3"
start_windows_instance "$program"
wait_for_setup
quit_launch "--quit-app when set-up has begun, the speech model loading"
rm -rf "$work/models"

# The session's end the moment its window exists, before the rest of the
# program does: the message is held until the quit's last step, and nothing
# of the program is left when it returns. The instance's claim, too, is let
# go only at the quit's last step: a watcher looks at what is left of the
# program the moment it goes (a launch then would become the instance).
# Both wait for the program, which starts after them.
wine "$probe" claim-release com.velutrin > "$work/claim" &
claim_watcher=$!
wine "$probe" end-session > "$work/probe" &
session_end=$!
fresh_start
wait "$session_end" || { cat "$work/probe" "$work/err"; echo "the session's end was not answered"; exit 1; }
wait "$claim_watcher" || { cat "$work/claim" "$work/err"; echo "the claim watcher saw no claim let go"; exit 1; }
tr -d '\r' < "$work/claim" > "$work/claim.txt"
cat "$work/claim.txt"
if grep "^left: " "$work/claim.txt" | grep -v -e "^left: IME$" -e "^left: MSCTFIME UI$" | grep -q .; then
  echo "the claim was let go while parts of the program were still there"
  exit 1
fi
# The probe writes Windows line ends.
tr -d '\r' < "$work/probe" > "$work/probe.txt"
cat "$work/probe.txt"
expect_instance_end "at the session's end right after the start"
if grep "^left: " "$work/probe.txt" | grep -v -e "^left: IME$" -e "^left: MSCTFIME UI$" | grep -q .; then
  echo "WM_ENDSESSION returned while parts of the program were still there"
  exit 1
fi
if grep -q "did not answer" "$work/err"; then
  cat "$work/err"; echo "a question to the UI thread was left waiting at the session's end"; exit 1
fi
held=$(sed -n 's/^held: \([0-9]*\) ms$/\1/p' "$work/probe.txt")
[ -n "$held" ] && [ "$held" -le "$limit_ms" ] || { cat "$work/err"; echo "the session's end was held ${held:-?} ms"; exit 1; }
echo "the session's end right after the start was held ${held} ms, until the quit had finished"
