#!/usr/bin/env python3
"""End to end: the overlay's stacking while the Save As dialog is open. An
ordinary window (xmessage) is open when pictorn --capture shows the overlay
(save mode "ask"); a selection and Ctrl+S bring up the dialog. While it is open,
the root window's stacking must be: the ordinary window, above it the overlay
(the frozen screen still covers the live desktop), above that the dialog. Once
the dialog is cancelled the overlay is on top again.

    overlay_save_as.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import ctypes
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import OVERLAY_TITLE, Pictorn, XClient, drag, run, run_check, visible_window, wait_for, write_config

DIALOG_TITLE = "^pictorn \u2014 Save Screenshot$"
ORDINARY_TITLE = "^pictorn-e2e-ordinary$"

class Stacking(XClient):
    """The root window's children, bottom to top, through Xlib."""

    def _tree(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            raise AssertionError(f"window {window:#x} is gone")
        listed = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return parent.value, listed

    def top_level(self, window):
        """The child of the root holding `window` (its frame, under a window manager)."""
        window = int(window)
        while True:
            parent, _ = self._tree(window)
            if parent == self.root or parent == 0:
                return window
            window = parent

    def order(self, *windows):
        """Positions of the windows' top levels among the root's children, bottom first."""
        _, children = self._tree(self.root)
        return [children.index(self.top_level(w)) for w in windows]


def check(exe, workdir):
    home = os.path.join(workdir, "home")
    write_config(home, desktopFolder=os.path.join(workdir, "shots"))

    ordinary = subprocess.Popen(["xmessage", "-title", "pictorn-e2e-ordinary", "-geometry", "400x200+200+150",
                                 "an ordinary window"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stacking = Stacking()
    try:
        other = wait_for("ordinary window", lambda: visible_window(ORDINARY_TITLE))
        with Pictorn(exe, ["--capture"], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
            overlay = wait_for("overlay shown", lambda: visible_window(OVERLAY_TITLE))
            time.sleep(0.5)  # the page takes the frozen screen in
            drag(300, 200, 700, 450)
            time.sleep(0.3)
            run("xdotool", "key", "ctrl+s")
            dialog = wait_for("Save As dialog", lambda: visible_window(DIALOG_TITLE))
            time.sleep(0.5)  # the window manager has placed and raised it
            program.check_running()
            below, middle, top = stacking.order(other, overlay, dialog)
            if not below < middle < top:
                raise AssertionError(f"while the dialog is open the stacking is ordinary {below}, overlay {middle}, "
                                     f"dialog {top} (bottom first); wanted ordinary < overlay < dialog")
            run("xdotool", "windowactivate", "--sync", dialog)
            run("xdotool", "key", "Escape")
            wait_for("dialog closed", lambda: not visible_window(DIALOG_TITLE))
            time.sleep(0.3)
            below, middle = stacking.order(other, overlay)
            if not below < middle:
                raise AssertionError(f"after the dialog the overlay ({middle}) is below the ordinary window ({below})")
    finally:
        ordinary.terminate()
        ordinary.wait()


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_save_as", check))
