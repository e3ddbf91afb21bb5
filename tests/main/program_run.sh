# Sourced by the program's script tests: a scratch folder ($work) removed at
# the end together with the instance the test started, if it still runs;
# starting the instance with its output kept, waiting for its set-up, and
# ending it through a later launch.

work=$(mktemp -d)
instance_pid=""
cleanup() {
  [ -n "$instance_pid" ] && kill "$instance_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_windows_instance <velutrin.exe>: under Wine, with a data folder
# ($work/runtime) whose settings file makes it a later run, so no first-run
# window is asked for; what the test puts there first stays.
start_windows_instance() {
  mkdir -p "$work/runtime"
  [ -e "$work/runtime/Velutrin.ini" ] || echo '{}' > "$work/runtime/Velutrin.ini"
  start_instance wine "$1" --runtime-dir="$(winepath -w "$work/runtime")"
}

# start_instance <command...>: runs it in the background; its output goes to
# $work/out and $work/err.
start_instance() {
  "$@" > "$work/out" 2> "$work/err" &
  instance_pid=$!
}

# wait_for_setup: until the instance has printed its runtime directory, the
# end of its set-up (at most 60 s).
wait_for_setup() {
  for _ in $(seq 600); do grep -qs "runtime directory:" "$work/out" && break; sleep 0.1; done
  grep -qs "runtime directory:" "$work/out" || { cat "$work/out" "$work/err"; echo "the program did not finish set-up"; exit 1; }
}

# expect_instance_end <when>: waits for the instance to end; it must end
# with 0.
expect_instance_end() {
  local status=0
  wait "$instance_pid" || status=$?
  instance_pid=""
  [ "$status" -eq 0 ] || { cat "$work/err"; echo "the instance ended with $status $1"; exit 1; }
}

# quit_instance <command...>: the later launch that asks the instance to
# quit; the instance must then end with 0.
quit_instance() {
  "$@"
  expect_instance_end "after the quit request"
}

# wait_for_window <windows_session_probe.exe> <class>: under Wine, until a
# top-level window of that class exists (at most 10 s).
wait_for_window() {
  for _ in $(seq 100); do wine "$1" has-window "$2" && return 0; sleep 0.1; done
  wine "$1" has-window "$2" || { cat "$work/err"; echo "no window of class $2"; exit 1; }
}
