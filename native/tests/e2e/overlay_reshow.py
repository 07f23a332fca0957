#!/usr/bin/env python3
"""End to end: the overlay shown again and again. pictorn runs in the tray
(--silent); each round puts another of three pictures on the root window,
Ctrl+Win+S shows the overlay over it and Escape closes it. From each press on,
the root window's pixels are polled rapidly: every probe must show this
round's picture, bare (nothing of the overlay seen yet) or under the veil; an
earlier round's picture under the veil (a stale frame) or any other colour (a
blank or grey frame) fails, as does an overlay that Escape does not close.
The rounds run once with the web views compositing their pages and once
without; composited, the first showing is where WebKit's compositor starts up.

    overlay_reshow.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import ctypes
import ctypes.util
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import DEADLINE_S, OVERLAY_NAME, Pictorn, SpacedPresses, near, run, run_check, veiled

# Plain pictures whose bare and veiled colours are all far apart.
PICTURES = [(230, 120, 40), (40, 150, 230), (120, 230, 60)]
ROUNDS = 7
TOLERANCE = 12  # colour management and dithering may move a channel a little

MAP_NOTIFY, UNMAP_NOTIFY = 19, 18
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XMapEvent(ctypes.Structure):  # also the layout of XUnmapEvent up to `window`
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class Screen:
    """The root window through Xlib: the overlay's map state and single pixels."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window gone before its name is read must not end the test.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler_type(lambda display, error: 0)
        x.XSetErrorHandler(self._ignore_errors)

        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.display)
        self.width = x.XDisplayWidth(self.display, 0)
        self.height = x.XDisplayHeight(self.display, 0)
        x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.overlay = None
        self.mapped = False

    def _named_overlay(self, window):
        name = ctypes.c_char_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return False
        same = name.value == OVERLAY_NAME.encode()
        self.x.XFree(name)
        return same

    def read_events(self):
        """Takes in the events so far; the overlay's map state follows them."""
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            detail = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XMapEvent)).contents
            if event.type == MAP_NOTIFY and (detail.window == self.overlay or self._named_overlay(detail.window)):
                self.overlay = detail.window
                self.mapped = True
            elif event.type == UNMAP_NOTIFY and detail.window == self.overlay:
                self.mapped = False

    def pixel(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return (-1000, -1000, -1000)
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)

    def probes(self):
        return [(self.width * (2 * c + 1) // 16, self.height * (2 * r + 1) // 10) for r in range(5) for c in range(8)]

    def sample(self):
        return [self.pixel(px, py) for px, py in self.probes()]

    def shows(self, colour):
        return all(near(c, colour, TOLERANCE) for c in self.sample())


def set_root(colour):
    run("xsetroot", "-solid", "#%02x%02x%02x" % colour)


class Rounds:
    def __init__(self, screen, program):
        self.screen, self.program = screen, program
        self.presses = SpacedPresses()

    def shortcut(self):
        self.presses.press("ctrl+super+s")

    def reveal(self, picture, earlier, first=False):
        """Presses the shortcut and waits for the overlay over `picture` under
        the veil; from the press on, a probe showing one of `earlier` veiled, or
        neither `picture` bare nor veiled, fails. The first press is repeated
        while nothing is mapped: until pictorn has grabbed its shortcuts it
        reaches nobody."""
        deadline = time.monotonic() + DEADLINE_S * (2 if first else 1)
        self.shortcut()
        while True:
            self.program.check_running()
            self.screen.read_events()
            seen = self.screen.sample()
            for colour in seen:
                if near(colour, veiled(picture), TOLERANCE) or near(colour, picture, TOLERANCE):
                    continue
                if any(near(colour, veiled(old), TOLERANCE) for old in earlier):
                    raise AssertionError(f"the overlay over {picture} showed an earlier capture first")
                raise AssertionError(f"the overlay over {picture} showed a blank frame first ({colour})")
            if all(near(c, veiled(picture), TOLERANCE) for c in seen):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"the overlay did not show the veiled picture {picture}")
            if first and not self.screen.mapped and time.monotonic() - self.presses.last > 2.0:
                self.shortcut()

    def close_with_escape(self, picture):
        run("xdotool", "key", "--clearmodifiers", "Escape")
        deadline = time.monotonic() + DEADLINE_S
        while self.screen.mapped or not self.screen.shows(picture):
            self.program.check_running()
            if time.monotonic() > deadline:
                raise AssertionError("Escape did not close the overlay")
            time.sleep(0.01)
            self.screen.read_events()


def check(exe, workdir):
    home = os.path.join(workdir, "home")
    os.makedirs(os.path.join(home, ".config"))

    screen = Screen()
    for compositing in ("off", "on"):
        log = os.path.join(workdir, f"pictorn-compositing-{compositing}.log")
        n = 0
        try:
            with Pictorn(exe, ["--silent"], home, log, workdir, {"PICTORN_COMPOSITING": compositing}) as program:
                rounds = Rounds(screen, program)
                for n in range(ROUNDS):
                    picture = PICTURES[n % len(PICTURES)]
                    set_root(picture)
                    if not screen.shows(picture):
                        raise AssertionError(f"the picture {picture} did not take")
                    rounds.reveal(picture, [p for p in PICTURES if p != picture], first=n == 0)
                    rounds.close_with_escape(picture)
        except AssertionError as error:
            raise AssertionError(f"compositing {compositing}, round {n + 1}: {error}") from None


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_reshow", check))
