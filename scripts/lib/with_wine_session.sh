#!/usr/bin/env bash
# Runs a command (the Windows tests) inside one Wine session that lives for
# the whole command:   with_wine_session.sh <command> [arguments...]
#
# Wine's session processes (its server, services and desktop) keep the
# standard error of the process that started the session, and live until the
# session's last process ends. When a test started it, CTest waited on that
# test's output long after the test had passed, until the session ended, and
# reported a time-out; with tests running side by side the session may end
# and start again between them, so any test could be the one. Here a process
# with nothing to write to starts the session and holds it open, inside the
# display the tests use, so no test ever starts one.
set -euo pipefail

# A Windows process that waits for a line on its standard input: a FIFO
# whose only writer is a silent `sleep`. This shell never opens the FIFO, so
# the command and the processes it starts inherit no end of it, and ending
# the `sleep` is what ends the keeper.
fifo_folder=$(mktemp -d)
keeper_input="$fifo_folder/keeper"
mkfifo "$keeper_input"
wine cmd.exe /c "set /p keep=" <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
sleep infinity >"$keeper_input" &
writer=$!

end_session() {
  kill "$writer" 2>/dev/null || true
  # The session ends by itself once the keeper has; what a test left running
  # would hold it, and is ended with it.
  if ! timeout 60 wineserver --wait 2>/dev/null; then
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
  fi
  wait "$keeper" 2>/dev/null || true
  rm -rf "$fifo_folder"
}
trap end_session EXIT

# The session is up once a second process has run in it.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true

"$@"
