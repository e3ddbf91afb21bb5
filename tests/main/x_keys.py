#!/usr/bin/env python3
# Keys on the X server as other clients and the user meet them: another
# client's hold on key chords, as a window manager or a desktop tool takes
# them with XGrabKey on the root window, and keys typed (XTest).
#   x_keys.py type <key symbol>...
#       presses the keys in order and lets them go in reverse
#   x_keys.py hold <modifier mask> <key symbol> [<mask> <symbol>...]
#       grabs each chord (with and without Caps Lock and Num Lock), prints
#       "held" and keeps them until it is killed
#   x_keys.py wait-held <modifier mask> <key symbol>
#       returns once some client holds the chord (its own grab is refused),
#       at most 30 s
# Masks and symbols are numbers (0x8 Mod1 = Alt, 0x40 Mod4 = Super; 0xff61
# Print).
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                         ctypes.c_int]
x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

BAD_ACCESS = 10
LOCKS = (0, 0x2, 0x10, 0x12)  # none, Caps Lock, Num Lock (Mod2), both


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


refused = []
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))


def on_error(_display, event):
    refused.append(event.contents.error_code)
    return 0


handler = HANDLER(on_error)
x11.XSetErrorHandler(handler)
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x11.XDefaultRootWindow(display)


def chords(arguments):
    return [(int(arguments[i], 16), x11.XKeysymToKeycode(display, int(arguments[i + 1], 16)))
            for i in range(0, len(arguments), 2)]


def grab(mask, code):
    del refused[:]
    for lock in LOCKS:
        x11.XGrabKey(display, code, mask | lock, root, 1, 1, 1)
    x11.XSync(display, 0)
    return BAD_ACCESS not in refused


if sys.argv[1] == "type":
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    codes = [x11.XKeysymToKeycode(display, int(symbol, 16)) for symbol in sys.argv[2:]]
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
elif sys.argv[1] == "hold":
    for mask, code in chords(sys.argv[2:]):
        if not grab(mask, code):
            sys.exit("the chord %#x+%d is held already" % (mask, code))
    print("held", flush=True)
    while True:
        time.sleep(3600)
elif sys.argv[1] == "wait-held":
    (mask, code), = chords(sys.argv[2:4])
    for _ in range(300):
        if not grab(mask, code):
            sys.exit(0)
        for lock in LOCKS:
            x11.XUngrabKey(display, code, mask | lock, root)
        x11.XSync(display, 0)
        time.sleep(0.1)
    sys.exit("nobody holds the chord")
