#!/usr/bin/env python3
"""End to end: the default capture keys under a window manager that already
binds Print and Alt+Print, as openbox's stock configuration does. pictorn runs
in the tray (--silent) with the default keys; its log must name exactly those
two shortcuts as not grabbed, and Ctrl+Win+S must still bring up the overlay.

    hotkeys_taken_by_wm.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import ctypes
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, DEADLINE_S, OVERLAY_TITLE, Pictorn, escape_until_hidden, run, run_check,
                         visible_window, wait_for, xlib)

XK_PRINT = 0xFF61
MOD1_MASK = 1 << 3
GRAB_MODE_ASYNC = 1
NOT_GRABBED = "[Shortcuts] Warning: Failed to grab"


def held_by_another_client(mask):
    """Whether a grab of Print with `mask` on the root window fails (BadAccess)."""
    x = xlib()
    failed = []
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    handler = handler_type(lambda display, error: failed.append(True) or 0)
    previous = x.XSetErrorHandler(handler)
    display = x.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        root = x.XDefaultRootWindow(display)
        keycode = x.XKeysymToKeycode(display, XK_PRINT)
        x.XGrabKey(display, keycode, mask, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        x.XSync(display, 0)
        x.XUngrabKey(display, keycode, mask, root)
        x.XSync(display, 0)
    finally:
        x.XCloseDisplay(display)
        x.XSetErrorHandler(previous)
    return bool(failed)


def log_lines(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        return log.read().splitlines()


def check(exe, workdir):
    home = os.path.join(workdir, "home")
    log_path = os.path.join(workdir, "pictorn.log")

    if not (held_by_another_client(0) and held_by_another_client(MOD1_MASK)):
        raise AssertionError("the window manager must hold Print and Alt+Print (openbox's stock keys)")
    with Pictorn(exe, ["--silent"], home, log_path, workdir) as program:
        expected = [f'{NOT_GRABBED} "PrintScreen": it is already in use by another application',
                    f'{NOT_GRABBED} "Alt+PrintScreen": it is already in use by another application']

        def warned():
            program.check_running()
            return [line for line in log_lines(log_path) if line.startswith(NOT_GRABBED)] == expected

        wait_for("warnings for Print and Alt+Print", warned,
                 lambda: "log: " + " | ".join(log_lines(log_path)))

        deadline = time.monotonic() + DEADLINE_S
        while not visible_window(OVERLAY_TITLE):
            program.check_running()
            if time.monotonic() > deadline:
                raise AssertionError("Ctrl+Win+S did not bring up the overlay")
            run("xdotool", "key", "--clearmodifiers", "ctrl+super+s")
            time.sleep(BETWEEN_PRESSES_S)
        escape_until_hidden(program)
        # Still exactly the two: the hook thread grabbed once and nothing else failed.
        if not warned():
            raise AssertionError("log: " + " | ".join(log_lines(log_path)))


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "hotkeys_taken_by_wm", check))
