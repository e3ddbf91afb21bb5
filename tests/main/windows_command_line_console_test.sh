#!/usr/bin/env bash
# velutrin.exe answers --help and an unknown option in the console it was
# started from: a GUI program started from cmd.exe gets no standard handles,
# so the answer goes to the starter's console; led to a file, the same
# answer lands in the file. Ends with the exit codes of both: 0 and 2.
#   windows_command_line_console_test.sh <velutrin.exe> <console_parent.exe>
set -euo pipefail
program=$1 parent=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The starter's console: a Wine console window (the test display shows it).
in_console() {
  rm -f "$work/report"
  timeout 120 wine wineconsole "$parent" "$(winepath -w "$work/report")" "$(winepath -w "$program")" "$@" \
    > /dev/null 2>&1 || true
  [ -f "$work/report" ] || { echo "the console starter left no report (velutrin $*)"; exit 1; }
  if head -1 "$work/report" | grep -q '^exit '; then return 0; fi
  cat "$work/report"; exit 1
}
expect() {  # <what> <exit code> <text>...
  local what=$1 code=$2
  shift 2
  head -1 "$work/report" | grep -qx "exit $code" || { cat "$work/report"; echo "$what: not exit $code"; exit 1; }
  for text in "$@"; do
    grep -qF -- "$text" "$work/report" || { cat "$work/report"; echo "$what: the console lacks \"$text\""; exit 1; }
  done
}

in_console --help
expect "--help in a console" 0 "--runtime-dir=" "-h, --help"
in_console --typo
expect "an unknown option in a console" 2 "velutrin: unknown option: --typo" "Try 'velutrin --help' for the options."
in_console --параметр
expect "an unknown option in Cyrillic in a console" 2 "velutrin: unknown option: --параметр"
echo "from a console: the usage with 0, an unknown option told with 2"

status=0
wine "$program" --help > "$work/help.out" 2> /dev/null || status=$?
[ "$status" -eq 0 ] && grep -qF -- "--runtime-dir=" "$work/help.out" || {
  cat "$work/help.out"; echo "--help led to a file ended with $status or printed no usage"; exit 1; }
status=0
wine "$program" --typo > /dev/null 2> "$work/typo.err" || status=$?
[ "$status" -eq 2 ] && grep -qF "velutrin: unknown option: --typo" "$work/typo.err" || {
  cat "$work/typo.err"; echo "an unknown option with standard error led to a file ended with $status or was not told"; exit 1; }
echo "led to files: the same answers there"
