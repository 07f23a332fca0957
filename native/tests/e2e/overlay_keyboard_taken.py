#!/usr/bin/env python3
"""End to end: the overlay gets the keyboard even when another client holds it
at the moment the overlay is shown, as a window manager does while one of its
keys is down (openbox's Alt+Tab or Print in a burst of presses). This script
holds an active keyboard grab while pictorn --capture shows the overlay, lets go
a second later, and then a single Escape must close the overlay.

    overlay_keyboard_taken.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import OVERLAY_TITLE, Pictorn, run, run_check, visible_window, wait_for

GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
CURRENT_TIME = 0


class KeyboardGrab:
    """An active grab of the keyboard by a client of this script's own."""

    def __init__(self):
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_ulong]
        x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        root = x.XDefaultRootWindow(self.display)
        if x.XGrabKeyboard(self.display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, CURRENT_TIME) != GRAB_SUCCESS:
            raise RuntimeError("cannot grab the keyboard")
        x.XSync(self.display, 0)

    def release(self):
        if self.display:
            self.x.XUngrabKeyboard(self.display, CURRENT_TIME)
            self.x.XSync(self.display, 0)
            self.x.XCloseDisplay(self.display)
            self.display = None


def check(exe, workdir):
    grab = KeyboardGrab()
    try:
        with Pictorn(exe, ["--capture"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"),
                     workdir) as program:
            wait_for("the overlay shown", lambda: visible_window(OVERLAY_TITLE))
            time.sleep(1.0)
            grab.release()
            time.sleep(0.5)
            run("xdotool", "key", "Escape")
            deadline = time.monotonic() + 3
            while visible_window(OVERLAY_TITLE) and time.monotonic() < deadline:
                time.sleep(0.1)
            program.check_running()
            if visible_window(OVERLAY_TITLE):
                raise AssertionError("Escape did not reach the overlay once the other client let go of the keyboard")
    finally:
        grab.release()


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_keyboard_taken", check))
