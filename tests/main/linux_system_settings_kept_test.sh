#!/usr/bin/env bash
# The Linux program changes neither the touchpad nor Windows' accessibility
# settings (its device tree and registry are the simulated session's): a
# start with the touchpad lock and the accessibility policy on in the
# settings file tries neither, and the file keeps both choices as the user
# left them, through the start and the quit.
#   linux_system_settings_kept_test.sh <velutrin executable>
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$work/config"
[ -n "${DISPLAY:-}" ] || { echo "run me on a display (with_virtual_display.sh)"; exit 1; }

mkdir -p "$work/runtime"
cat > "$work/runtime/Velutrin.ini" <<'JSON'
{"general":{"block_touchpad":true,"disable_windows_accessibility_shortcuts_enabled":true,"start_in_tray_enabled":true}}
JSON
start_instance "$program" --runtime-dir="$work/runtime"
wait_for_setup
quit_instance "$program" --runtime-dir="$work/runtime" --quit-app

if grep -q "touchpad" "$work/out" "$work/err"; then
  cat "$work/err"; echo "the start tried the touchpad lock, which nothing serves here"; exit 1
fi
kept=$(/usr/bin/python3 - "$work/runtime/Velutrin.ini" <<'PY'
import json, sys
general = json.load(open(sys.argv[1], encoding="utf-8"))["general"]
print(general.get("block_touchpad"), general.get("disable_windows_accessibility_shortcuts_enabled"))
PY
)
[ "$kept" = "True True" ] || { echo "the settings file now says block_touchpad, accessibility policy: $kept (the user's: True True)"; exit 1; }
echo "the touchpad lock and the accessibility policy stay as stored: $kept"
