#!/usr/bin/env bash
# The Linux program promises nothing that rests on the keyboard hook, which
# Linux does not have (its hooks are the simulated session's): the keyboard
# check a page runs answers that the hook is not available, never "ready".
#   linux_keyboard_promises_test.sh <velutrin_program_under_test>
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"
[ -n "${DISPLAY:-}" ] || { echo "run me on a display (with_virtual_display.sh)"; exit 1; }

export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/runtime"
echo '{"general":{"start_in_tray_enabled":true}}' > "$work/runtime/Velutrin.ini"
printf 'settings\tcheck_keyboard_assistance\t{}\n' > "$work/calls"
VELUTRIN_TEST_PAGE_CALLS="$work/calls" start_instance "$program" --runtime-dir="$work/runtime" --mode=core
for _ in $(seq 600); do grep -qs "page reply check_keyboard_assistance" "$work/out" && break; sleep 0.1; done
answer=$(grep "page reply check_keyboard_assistance" "$work/out" || true)
[ -n "$answer" ] || { cat "$work/out" "$work/err"; echo "the keyboard check was not answered"; exit 1; }
echo "$answer"
grep -q '"keyboard_ready":false' <<< "$answer" || { echo "the keyboard check says the hook is ready on Linux"; exit 1; }
grep -q '"keyboard_hook_available":false' <<< "$answer" || {
  echo "the keyboard check does not say the hook is not available on this system"; exit 1; }
quit_instance "$program" --runtime-dir="$work/runtime" --quit-app
echo "the keyboard check tells that the keyboard hook is not available on Linux"
