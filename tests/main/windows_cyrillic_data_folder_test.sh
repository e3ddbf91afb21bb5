#!/usr/bin/env bash
# velutrin.exe under Wine with a data folder whose path has Cyrillic letters:
# the settings file and the clipboard history stay in that folder (no
# mangled twin is created from a narrow code-page path), the settings are
# read and rewritten there, and the history's picture survives although its
# entry names another spelling of the folder.
#   windows_cyrillic_data_folder_test.sh <velutrin.exe>
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

data="$work/Данные пользователя"
mkdir -p "$data/history_images"
# A later run (no first-run window), with nothing that touches the system.
printf '%s' '{"general":{"theme":"dark","launch_on_windows_startup_enabled":false,"disable_windows_accessibility_shortcuts_enabled":false}}' \
  > "$data/Velutrin.ini"
picture=I_0123abcd-24.png
printf 'png' > "$data/history_images/$picture"
printf 'orphan' > "$data/history_images/I_00000000-4.png"
printf '%s' '[{"id":"I:0123abcd-24","timestamp":"2026-01-01T00:00:00+00:00","kind":"image","content":"C:\\Users\\Old\\AppData\\history_images\\'"$picture"'","summary":"[image] 1x6 (24 bytes)"}]' \
  > "$data/clipboard_history.json"
runtime_dir=$(winepath -w "$data")

start_instance wine "$program" --runtime-dir="$runtime_dir"
wait_for_setup
# The history is read at start: the picture no entry names goes.
for _ in $(seq 100); do [ -e "$data/history_images/I_00000000-4.png" ] || break; sleep 0.1; done

quit_instance wine "$program" --quit-app

fail() { cat "$work/out" "$work/err"; ls -laR "$work"; echo "$1"; exit 1; }
grep -q "runtime directory: .*Данные пользователя" "$work/out" || fail "the data folder was not taken as given"
[ "$(find "$work" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq 1 ] || fail "a second data folder appeared"
[ -e "$data/history_images/I_00000000-4.png" ] && fail "the history was not read from the folder"
[ -f "$data/history_images/$picture" ] || fail "the history's picture was deleted"
grep -q 'Данные пользователя' "$data/clipboard_history.json" || fail "the entry does not name the picture where it is"
# The start's apply step rewrites the settings in their full form, in place.
grep -q '"theme": "dark"' "$data/Velutrin.ini" || fail "the settings were not kept"
grep -q '"clipboard_history_enabled"' "$data/Velutrin.ini" || fail "the settings were not rewritten in the folder"
[ -e "$data/Velutrin.ini.bad" ] && fail "the settings file was taken for unreadable"
echo "settings and history kept in the Cyrillic data folder"
