#!/usr/bin/env python3
"""End to end: the first capture after start behaves like every later one.
Each case starts pictorn afresh in the tray (--silent) over a busy picture on the
root window, so that its capture is the overlay's first showing:

- full-screen (Ctrl+Print): the whole screen is selected, the toolbar inside it;
- window (here on Ctrl+Shift+F9, since openbox holds Alt+Print) with a plain
  window focused: that window is selected;
- region (Ctrl+Win+S): a drag of eight moves begun as soon as the overlay is
  mapped ends with the whole selection drawn, not an early step of it.

    overlay_first_capture.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import ctypes
import ctypes.util
import os
import sys

sys.dont_write_bytecode = True
from pictorn_e2e import Pictorn, drag, press_until_shown, run, run_check, veiled, visible_window, wait_for, write_config
from overlay_capture import Pictures, Shot, is_accent, matches, paint_root_pattern, points, screen_size, share

WINDOW_KEYS = ("Ctrl+Shift+F9", "ctrl+shift+F9")  # as configured, as xdotool sends it

def selection_shown(pictures, ref, rect, name, framed=True):
    """The screen shows `rect` bare, framed (when `framed`: the rectangle is the
    selection itself), and what lies 40 px left of it under the veil."""
    x0, y0, x1, y1 = rect
    shot = pictures.take(name)
    # The toolbar may lie inside a tall selection, along its bottom.
    inside = (x0 + 6, y0 + 6, x1 - 6, y0 + (y1 - y0) // 2 if y1 - y0 > 200 else y1 - 6)
    checks = [matches(shot, ref, inside, lambda c: c)]
    if x0 > 40:
        checks.append(matches(shot, ref, (0, 0, x0 - 40, shot.height), veiled))
    if framed and x0 > 0:
        checks.append(share(shot, (x0, y0 + 10, x0 + 1, y1 - 10), is_accent) > 0.9)
    if framed and x1 < shot.width:
        checks.append(share(shot, (x1 - 1, y0 + 10, x1, y1 - 10), is_accent) > 0.9)
    return all(checks)


class PlainWindow:
    """A plain blue top-level window of this process's own, which ignores every
    key, so that presses before pictorn holds its shortcuts do no harm."""

    def __init__(self, x, y, width, height):
        lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        lib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
        lib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XFlush.argtypes = lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.display = lib.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        window = lib.XCreateSimpleWindow(self.display, lib.XDefaultRootWindow(self.display), x, y, width, height,
                                         0, 0, 0x3050D0)
        lib.XStoreName(self.display, window, b"pictorn-e2e-window")
        lib.XMapWindow(self.display, window)
        lib.XFlush(self.display)
        self.id = str(window)

    def client_rect(self):
        """Its client area in root coordinates, once the window manager has placed it."""
        run("xdotool", "windowactivate", "--sync", self.id)
        geometry = dict(line.split("=", 1) for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.id, text=True).stdout.split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        return x, y, x + int(geometry["WIDTH"]), y + int(geometry["HEIGHT"])

    def close(self):
        self.lib.XCloseDisplay(self.display)


def check(exe, workdir):
    width, height = screen_size()
    paint_root_pattern(workdir, 11, width, height)
    pictures = Pictures(workdir, width, height)
    ref = Shot(os.path.join(workdir, "0-desktop.png"), width, height)
    if len({ref.pixel(x, y) for x, y in points(0, 0, width, height, 97)}) < 50:
        raise AssertionError("the desktop picture did not take")

    def fresh(case):
        home = os.path.join(workdir, case)
        write_config(home, {"captureWindow": WINDOW_KEYS[0]})
        return Pictorn(exe, ["--silent"], home, os.path.join(workdir, f"{case}.log"), workdir)

    with fresh("fullscreen") as program:
        press_until_shown(program, "ctrl+Print")
        pictures.wait_for("the first full-screen capture selects the whole screen",
                          lambda: selection_shown(pictures, ref, (0, 0, width, height), "fullscreen.png"))
        run("xdotool", "key", "Escape")

    viewer = PlainWindow(700, 300, 500, 300)
    try:
        wait_for("the plain window", lambda: visible_window("^pictorn-e2e-window$"))
        client = viewer.client_rect()
        ref_window = Shot(os.path.join(workdir, "0-window.png"), width, height)
        with fresh("window") as program:
            press_until_shown(program, WINDOW_KEYS[1])
            # The selection is the window's frame, which lies around the client area.
            pictures.wait_for("the first window capture selects the focused window",
                              lambda: selection_shown(pictures, ref_window, client, "window.png", framed=False))
            run("xdotool", "key", "Escape")
    finally:
        viewer.close()

    with fresh("region") as program:
        press_until_shown(program, "ctrl+super+s")
        rect = (width // 4, height // 4, width * 3 // 4, height * 2 // 3)
        drag(*rect)
        run("xdotool", "mousemove", "5", "5")
        pictures.wait_for("the first capture's drag draws the whole selection",
                          lambda: selection_shown(pictures, ref, rect, "region.png"))


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_first_capture", check))
