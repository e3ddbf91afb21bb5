#!/usr/bin/env bash
# Two real processes of the program on a display: a second
# launch hands its request to the running instance and ends with 0 (and one
# against an instance that is stopped gives up in time with a box); a later
# --quit-app ends the instance with 0; a --quit-app with no instance running
# ends at once with 0. The first run registers the start with the system (an
# XDG autostart entry, under a config folder of the test's own) with the data
# folder it was started with. A quitting
# instance keeps its claim until its hooks and hotkeys are gone, so a launch
# during the quit never meets them as another instance's.
#   second_launch_test.sh <velutrin executable>
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$work/config"
[ -n "${DISPLAY:-}" ] || { echo "run me on a display (with_virtual_display.sh)"; exit 1; }

# The command line is checked before anything is handed over: --help prints
# the usage and an unknown option is refused with 2, whether an instance runs
# or not.
check_command_line() {
  local when=$1 status=0
  # A program that starts instead of checking would run on: it is given 30 s.
  timeout 30 "$program" --help > "$work/help.out" 2> "$work/help.err" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/help.err"; echo "--help $when ended with $status"; exit 1; }
  grep -q -- "--runtime-dir=" "$work/help.out" && grep -q -- "--quit-app" "$work/help.out" || {
    cat "$work/help.out"; echo "--help $when printed no usage"; exit 1; }
  status=0
  timeout 30 "$program" --no-such-option > "$work/unknown.out" 2> "$work/unknown.err" || status=$?
  [ "$status" -eq 2 ] || { cat "$work/unknown.err"; echo "an unknown option $when ended with $status, not 2"; exit 1; }
  grep -q "unknown option: --no-such-option" "$work/unknown.err" || {
    cat "$work/unknown.err"; echo "an unknown option $when was not named on stderr"; exit 1; }
  echo "command line checked $when: --help prints the usage, an unknown option ends with 2"
}

"$program" --runtime-dir="$work/runtime" --quit-app
echo "quit without an instance: ended with 0"
check_command_line "with no instance running"

"$program" --runtime-dir="$work/runtime" > "$work/first.out" 2> "$work/first.err" &
instance_pid=$!
for _ in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/com.velutrin/instance.sock" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/com.velutrin/instance.sock" ] || { cat "$work/first.err"; echo "instance did not start"; exit 1; }

autostart="$XDG_CONFIG_HOME/autostart/velutrin.desktop"
for _ in $(seq 200); do [ -s "$autostart" ] && break; sleep 0.05; done
[ -s "$autostart" ] || { cat "$work/first.err"; echo "the first run did not register the start with the system"; exit 1; }
# The start at sign-in has no --runtime-dir of its own: the entry gives it
# the data folder this run was started with.
grep -qxF "Exec=\"$(readlink -f "$program")\" \"--runtime-dir=$work/runtime\"" "$autostart" || {
  cat "$autostart"; echo "the autostart entry does not start this program with its data folder"; exit 1; }
echo "first run: registered the start with the system, with its data folder"

check_command_line "while an instance runs"

"$program" --runtime-dir="$work/other" --open-window=settings
echo "second launch: ended with 0"
"$program" --open-window=no_such_window
# The instance acknowledges a request before it carries it out on its UI
# thread; on a loaded machine that can take a moment.
handled=no
for _ in $(seq 200); do
  if grep -q "failed to open requested window: Unknown window label: no_such_window" "$work/first.err"; then
    handled=yes; break
  fi
  sleep 0.05
done
[ "$handled" = yes ] || { cat "$work/first.err"; echo "the instance did not get the second request"; exit 1; }
"$program" --quit-app
status=0
wait "$instance_pid" || status=$?
instance_pid=""
if [ "$status" -ne 0 ]; then cat "$work/first.err"; echo "instance ended with $status"; exit 1; fi
[ ! -e "$work/other" ] || { echo "a later launch's runtime folder was used"; exit 1; }
echo "instance ended with 0 after --quit-app"

# SIGTERM takes the same way out as --quit-app: threads joined, the
# instance socket gone, exit code 0.
"$program" --runtime-dir="$work/runtime" > "$work/third.out" 2> "$work/third.err" &
instance_pid=$!
for _ in $(seq 200); do grep -q "keyboard hook installed" "$work/third.err" && break; sleep 0.05; done
grep -q "keyboard hook installed" "$work/third.err" || { cat "$work/third.err"; echo "the hook thread did not start"; exit 1; }
kill -TERM "$instance_pid"
status=0
wait "$instance_pid" || status=$?
instance_pid=""
if [ "$status" -ne 0 ]; then cat "$work/third.err"; echo "SIGTERM: instance ended with $status"; exit 1; fi
[ ! -S "$XDG_RUNTIME_DIR/com.velutrin/instance.sock" ] || { echo "SIGTERM left the instance socket"; exit 1; }
echo "instance ended with 0 after SIGTERM"

# The claim outlives the quit's work: from before the --quit-app on, a
# watcher takes the instance lock the moment it is let go and looks at the
# quitting process's threads then; the command workers, the hook threads and
# the hotkey thread must be gone (a launch taking the lock while the hotkeys
# are still registered would meet its own hotkeys as taken).
"$program" --runtime-dir="$work/runtime" > "$work/fourth.out" 2> "$work/fourth.err" &
instance_pid=$!
for _ in $(seq 200); do grep -q "global hotkeys registered" "$work/fourth.err" && break; sleep 0.05; done
grep -q "global hotkeys registered" "$work/fourth.err" || { cat "$work/fourth.err"; echo "the hotkeys were not registered"; exit 1; }
/usr/bin/python3 - "$XDG_RUNTIME_DIR/com.velutrin/instance.lock" "$instance_pid" > "$work/watch.out" <<'WATCH' &
import fcntl, os, sys, time
lock_path, pid = sys.argv[1], sys.argv[2]
# Thread names as the system keeps them (15 bytes).
quit_work = ("velutrin-task", "velutrin-global", "velutrin-keyboa", "velutrin-mouse-")
with open(lock_path, "a") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)  # wakes as the lock is let go
    left = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                name = comm.read().strip()
            if name.startswith(quit_work):
                left.append(name)
    except OSError:
        pass  # the process or the thread is gone
    print("threads at release:", " ".join(left) if left else "none")
WATCH
watch_pid=$!
sleep 0.5  # the watcher waits on the lock
"$program" --quit-app
expect_instance_end "after the quit request during the watch"
wait "$watch_pid"
grep -qx "threads at release: none" "$work/watch.out" || {
  cat "$work/watch.out"; echo "the instance let its claim go while its quit still had work to end"; exit 1; }
echo "the claim outlived the hooks and hotkeys"

# A launch that meets an instance holding the claim but never taking the
# launch (one stuck in its quit) gives up after its few seconds of waiting.
# Started from the desktop nobody reads its log: it says so in a box.
/usr/bin/python3 - "$XDG_RUNTIME_DIR/com.velutrin/instance.lock" > "$work/holder.out" <<'HOLD' &
import fcntl, sys, time
with open(sys.argv[1], "a") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)
    print("holding", flush=True)
    time.sleep(120)
HOLD
holder_pid=$!
trap 'kill "$holder_pid" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 200); do grep -qs "^holding" "$work/holder.out" && break; sleep 0.05; done
grep -qs "^holding" "$work/holder.out" || { echo "the claim could not be held"; exit 1; }
# expect_refusal_box <name> <log line> <arguments...>: the launch gives up,
# shows a box and writes the line that says why.
# The windows titled as the program's (its box among them) already there
# (those of an instance that runs) do not count.
program_windows() { xwininfo -root -tree | grep -c '"Velutrin": ("velutrin"' || true; }
expect_refusal_box() {
  local name=$1 line=$2
  shift 2
  local before
  before=$(program_windows)
  "$program" --runtime-dir="$work/runtime" "$@" > "$work/refused.out" 2> "$work/refused.err" &
  instance_pid=$!
  local boxed=no
  for _ in $(seq 600); do
    if [ "$(program_windows)" -gt "$before" ]; then boxed=yes; break; fi
    kill -0 "$instance_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$boxed" = yes ] || { cat "$work/refused.err"; xwininfo -root -tree | grep -i velutrin || true; echo "$name showed no box"; exit 1; }
  grep -q "$line" "$work/refused.err" || { cat "$work/refused.err"; echo "the log does not say why $name gave up"; exit 1; }
  kill "$instance_pid"
  wait "$instance_pid" || true
  instance_pid=""
}
expect_refusal_box "the launch that gave up" "the running Velutrin did not take this launch in time"
echo "a launch that gave up waiting for the instance told the user in a box"

# A quit request (the tray's Exit starts one every time) that the instance
# never takes says so: not that Velutrin did not start.
expect_refusal_box "the quit request that gave up" \
  "^failed to hand the quit request over: the running Velutrin did not take this launch in time" --quit-app
echo "a quit request that gave up waiting for the instance said so"
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true

# An instance that does not run for the moment (stopped: Ctrl+Z in a
# terminal, a debugger, a thrashing machine) holds the claim and its socket
# but answers nothing. A launch gives up within its bound and says so in a
# box, whatever it asks, however many launches came before it; the instance
# takes launches again once it runs, and none of those that gave up.
"$program" --runtime-dir="$work/runtime" > "$work/stopped.out" 2> "$work/stopped.err" &
stopped_pid=$!
trap 'kill -CONT "$stopped_pid" 2>/dev/null || true; kill "$stopped_pid" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 200); do grep -q "global hotkeys registered" "$work/stopped.err" && break; sleep 0.05; done
grep -q "global hotkeys registered" "$work/stopped.err" || { cat "$work/stopped.err"; echo "the hotkeys were not registered"; exit 1; }
kill -STOP "$stopped_pid"
# (A window label the instance logs as unknown, should it ever carry the
# launch out.)
expect_refusal_box "a launch against a stopped instance" "the running Velutrin did not take this launch in time" \
  --open-window=gave_up_window
expect_refusal_box "a quit request against a stopped instance" \
  "^failed to hand the quit request over: the running Velutrin did not take this launch in time" --quit-app
kill -CONT "$stopped_pid"
"$program" --open-window=no_such_window
for _ in $(seq 200); do grep -q "Unknown window label: no_such_window" "$work/stopped.err" && break; sleep 0.05; done
grep -q "Unknown window label: no_such_window" "$work/stopped.err" || {
  cat "$work/stopped.err"; echo "the instance took no launch once it ran again"; exit 1; }
grep -q "Unknown window label: gave_up_window" "$work/stopped.err" && {
  echo "a launch that gave up was carried out once the instance ran again"; exit 1; }
"$program" --quit-app
status=0
wait "$stopped_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/stopped.err"; echo "the instance that was stopped ended with $status"; exit 1; }
echo "launches against a stopped instance told the user in a box within their wait"
