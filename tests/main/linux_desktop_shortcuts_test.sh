#!/usr/bin/env bash
# The Linux program's shortcuts as a user meets them: the chords it registers
# are grabbed on the X server, so typed there (XTest) they open what they
# should whatever window has the focus; and it promises nothing that rests
# on the keyboard hook, which Linux does not have (its hooks are the
# simulated session's): the keyboard check a page runs answers that the hook
# is not available, never "ready". The tray menu (read over D-Bus, as a
# panel reads it) names exactly the chords that work.
#   linux_desktop_shortcuts_test.sh <velutrin_program_under_test> [bare|openbox|grabbed|changed]
# bare: no other client holds a key. openbox: openbox with its stock
# configuration runs, which binds Print to its own screenshot tool. grabbed:
# another client grabbed Alt+Y and Super+C before the program started.
# changed: the settings page saves Ctrl+Shift+S for the screenshot and Alt+K
# for the editor once the program runs.
set -euo pipefail
program=$1
desktop=${2:-bare}
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/program_run.sh"
[ -n "${DISPLAY:-}" ] || { echo "run me on a display (with_virtual_display.sh)"; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "run me on a session bus (dbus-run-session)"; exit 1; }

grabs_pid=""
case "$desktop" in
  bare) ;;
  openbox)
    # The stock configuration, whatever the user running the test has.
    mkdir -p "$work/openbox-home"
    XDG_CONFIG_HOME="$work/openbox-home" openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml \
      > "$work/openbox.log" 2>&1 &
    grabs_pid=$!
    /usr/bin/python3 "$here/x_keys.py" wait-held 0 0xff61 || { cat "$work/openbox.log"; exit 1; }
    echo "openbox holds Print"
    ;;
  grabbed)
    /usr/bin/python3 "$here/x_keys.py" hold 0x8 0x79 0x40 0x63 > "$work/grabs" &
    grabs_pid=$!
    for _ in $(seq 100); do grep -qs held "$work/grabs" && break; sleep 0.1; done
    grep -qs held "$work/grabs" || { echo "the other client could not grab Alt+Y and Super+C"; exit 1; }
    echo "another client holds Alt+Y and Super+C"
    ;;
  changed)
    printf 'settings\tset_app_config\t%s\n' '{"newConfig":{"general":{"start_in_tray_enabled":true,"screenshot_hotkey_ctrl":true,"screenshot_hotkey_shift":true,"screenshot_hotkey_vk":83,"alt_y_hotkey_vk":75}}}' \
      > "$work/more-calls"
    ;;
  *) echo "unknown desktop $desktop"; exit 1 ;;
esac
end_grabs() {
  [ -n "$grabs_pid" ] && kill "$grabs_pid" 2>/dev/null || true
  cleanup
}
trap end_grabs EXIT

export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/runtime"
echo '{"general":{"start_in_tray_enabled":true}}' > "$work/runtime/Velutrin.ini"
printf 'settings\tcheck_keyboard_assistance\t{}\n' > "$work/calls"
[ -e "$work/more-calls" ] && cat "$work/more-calls" >> "$work/calls"
VELUTRIN_TEST_PAGE_CALLS="$work/calls" start_instance "$program" --runtime-dir="$work/runtime" --mode=core
for _ in $(seq 600); do grep -qs "page reply check_keyboard_assistance" "$work/out" && break; sleep 0.1; done
answer=$(grep "page reply check_keyboard_assistance" "$work/out" || true)
[ -n "$answer" ] || { cat "$work/out" "$work/err"; echo "the keyboard check was not answered"; exit 1; }
echo "$answer"
grep -q '"keyboard_ready":false' <<< "$answer" || { echo "the keyboard check says the hook is ready on Linux"; exit 1; }
grep -q '"keyboard_hook_available":false' <<< "$answer" || {
  echo "the keyboard check does not say the hook is not available on this system"; exit 1; }
echo "the keyboard check tells that the keyboard hook is not available on Linux"

for _ in $(seq 600); do grep -qs "global hotkeys registered" "$work/err" && break; sleep 0.1; done
grep -qs "global hotkeys registered" "$work/err" || { cat "$work/err"; echo "the hotkeys were not registered"; exit 1; }
# chord <window the chord opens> <key symbols, modifiers first>: typed as a
# user types it, until the window is shown (a grab made a moment ago may not
# be in place at the first try on a loaded machine).
chord() {
  local expected=$1
  shift
  for _ in $(seq 20); do
    /usr/bin/python3 "$here/x_keys.py" type "$@"
    for _ in $(seq 10); do grep -q "window shown $expected" "$work/out" && return 0; sleep 0.1; done
  done
  cat "$work/out" "$work/err"; echo "the chord $* did not open $expected"; exit 1
}
# The tray menu's labels, one a line, as the panel gets them.
tray_labels() {
  gdbus call --session --dest "org.kde.StatusNotifierItem-$instance_pid-1" --object-path /StatusNotifierItem/Menu \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null | grep -o "'label': <'[^']*'>" |
    sed "s/'label': <'//; s/'>\$//" || true
}
# expect_tray <entry> <shortcut or nothing>: until the entry reads so; the
# menu follows the hotkey thread's registrations a moment after set-up.
expect_tray() {
  local entry=$1 shortcut=$2 labels=""
  for _ in $(seq 100); do
    labels=$(tray_labels)
    if [ -n "$shortcut" ]; then
      grep -q "^$entry.*$shortcut\$" <<< "$labels" && return 0
    else
      grep -qx "$entry" <<< "$labels" && return 0
    fi
    sleep 0.1
  done
  echo "$labels"; grep "page " "$work/out"; cat "$work/err"
  echo "the tray does not read \"$entry${shortcut:+ $shortcut}\""; exit 1
}
# refused <key symbols>: typed, and nothing opens (another client has them).
refused() {
  /usr/bin/python3 "$here/x_keys.py" type "$@"
  sleep 1
  ! grep -q "window shown history" "$work/out" || { echo "a chord held by another client reached the program"; exit 1; }
}

case "$desktop" in
  bare|openbox)
    expect_tray Editor "Alt+Y"
    expect_tray "Text correction" "Alt+N"
    expect_tray Clipboard "Win+C"
    chord history 0xffeb 0x63      # Super+C
    echo "Super+C typed on the X server opened the clipboard history"
    ;;&
  bare)
    expect_tray "Region screenshot" "Print Screen"
    chord screenshot_overlay 0xff61  # Print
    echo "Print typed on the X server started a region capture"
    ;;
  openbox)
    expect_tray "Region screenshot" ""
    grep -q "the screenshot shortcut is held by another program" "$work/err" || {
      cat "$work/err"; echo "the taken screenshot chord was not told"; exit 1; }
    echo "the tray names no screenshot chord while openbox holds Print"
    ;;
  changed)
    # The tray follows the saved chords at once, and they work.
    expect_tray Editor "Alt+K"
    expect_tray "Region screenshot" "Ctrl+Shift+S"
    chord screenshot_overlay 0xffe3 0xffe1 0x73  # Ctrl+Shift+S
    echo "the tray names the chords the settings page saved, and Ctrl+Shift+S starts a region capture"
    ;;
  grabbed)
    expect_tray Editor ""
    expect_tray Clipboard ""
    expect_tray "Text correction" "Alt+N"
    expect_tray "Region screenshot" "Print Screen"
    refused 0xffeb 0x63
    chord screenshot_overlay 0xff61
    echo "the tray names neither Alt+Y nor Win+C while another client holds them; Print works"
    ;;
esac
quit_instance "$program" --runtime-dir="$work/runtime" --quit-app
