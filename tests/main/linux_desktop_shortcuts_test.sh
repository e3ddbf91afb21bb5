#!/usr/bin/env bash
# The Linux program's shortcuts as a user meets them: the chords it registers
# are grabbed on the X server, so typed there (XTest) they open what they
# should whatever window has the focus; and it promises nothing that rests
# on the keyboard hook, which Linux does not have (its hooks are the
# simulated session's): the keyboard check a page runs answers that the hook
# is not available, never "ready".
#   linux_desktop_shortcuts_test.sh <velutrin_program_under_test>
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
    /usr/bin/python3 - "$@" <<'TYPE'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
codes = [x11.XKeysymToKeycode(display, int(symbol, 16)) for symbol in sys.argv[1:]]
for code in codes:
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
for code in reversed(codes):
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
TYPE
    for _ in $(seq 10); do grep -q "window shown $expected" "$work/out" && return 0; sleep 0.1; done
  done
  cat "$work/out" "$work/err"; echo "the chord $* did not open $expected"; exit 1
}
chord history 0xffeb 0x63      # Super+C
echo "Super+C typed on the X server opened the clipboard history"
chord screenshot_overlay 0xff61  # Print
echo "Print typed on the X server started a region capture"
quit_instance "$program" --runtime-dir="$work/runtime" --quit-app
