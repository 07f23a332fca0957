#!/usr/bin/env python3
"""End to end: the overlay gets the keyboard even when another client holds it
at the moment the overlay is shown, as a window manager does while one of its
keys is down (openbox's Alt+Tab or Print in a burst of presses). This script
holds an active keyboard grab while pictorn --capture shows the overlay, lets go
a second later, and then a single Escape must close the overlay.

    overlay_keyboard_taken.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import OVERLAY_TITLE, Pictorn, XClient, run, run_check, visible_window, wait_for

GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
CURRENT_TIME = 0


class KeyboardGrab(XClient):
    """An active grab of the keyboard by a client of this script's own."""

    def __init__(self):
        super().__init__()
        if self.x.XGrabKeyboard(self.display, self.root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC,
                                CURRENT_TIME) != GRAB_SUCCESS:
            raise RuntimeError("cannot grab the keyboard")
        self.x.XSync(self.display, 0)

    def release(self):
        if self.display:
            self.x.XUngrabKeyboard(self.display, CURRENT_TIME)
            self.x.XSync(self.display, 0)
            self.close()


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
