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

# A Windows process that waits for a line on its standard input, which
# stays open (and silent) until this script ends it.
keeper_input=$(mktemp -u)
mkfifo "$keeper_input"
wine cmd.exe /c "set /p keep=" <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
exec {hold}>"$keeper_input"
rm -f "$keeper_input"

end_session() {
  exec {hold}>&-
  wait "$keeper" 2>/dev/null || true
  # What a test left running goes with the session.
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
}
trap end_session EXIT

# The session is up once a second process has run in it.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true

"$@"
