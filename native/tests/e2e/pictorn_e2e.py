"""Helpers shared by the end-to-end scripts that drive the real pictorn program
on an X display (with-xvfb --wm): running tools, waiting for a state, starting
and stopping pictorn in a private home, the veil's colour, window checks.

Scripts outside this folder add it to sys.path and set sys.dont_write_bytecode
first, so that no __pycache__ lands in the source tree.
"""
import ctypes
import ctypes.util
import functools
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEADLINE_S = 20.0  # how long to wait for the program to reach a state, not a measurement
POLL_S = 0.2
OVERLAY_NAME = "pictorn Overlay"
OVERLAY_TITLE = f"^{OVERLAY_NAME}$"  # as an xdotool --name pattern
VEIL = (17, 17, 17)  # the overlay darkens the frozen screen half-way toward this
BETWEEN_PRESSES_S = 0.5  # pictorn drops hot keys that come closer together


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def write_config(home, keys=None, **save):
    """A whole config.json in the private home (the reader takes no partial one):
    no login start, no shutter sound, the default keys but for `keys` (action to
    combination) and the default save settings but for `save`."""
    hotkeys = {"captureRegion": "PrintScreen", "captureFullscreen": "Ctrl+PrintScreen",
               "captureWindow": "Alt+PrintScreen", **(keys or {})}
    config = {
        "general": {"startWithWindows": False, "minimizeToTray": True, "closeToTray": True, "showTrayIcon": True,
                    "showNotification": True, "playShutterSound": False},
        "hotkeys": {action: {"key": key, "enabled": True} for action, key in hotkeys.items()},
        "save": {"saveMode": "ask", "desktopFolder": os.path.join(home, "Desktop", "pictorn"), "format": "png",
                 "qualityLevel": "medium", **save},
    }
    folder = os.path.join(home, ".config", "pictorn-app")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w") as out:
        json.dump(config, out, indent=2)


def executable(doc, name):
    """The pictorn executable named on the command line; exits with status 2
    (usage) when it is missing or there is no display to run on."""
    if len(sys.argv) != 2:
        print(doc, file=sys.stderr)
        sys.exit(2)
    if not os.environ.get("DISPLAY"):
        print(f"{name}: no DISPLAY (run under with-xvfb --wm)", file=sys.stderr)
        sys.exit(2)
    return os.path.abspath(sys.argv[1])


def run_check(doc, name, check):
    """A script's whole run: `check(exe, workdir)` with the executable named on
    the command line and a fresh work folder. Says "<name>: ok" and removes the
    folder, or says what failed and keeps the folder for a look; gives the exit
    status (0 passed, 1 failed, 2 usage)."""
    exe = executable(doc, name)
    workdir = tempfile.mkdtemp(prefix="pictorn-e2e-")
    try:
        check(exe, workdir)
    except AssertionError as error:
        print(f"{name}: {error} (work folder {workdir})", file=sys.stderr)
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    print(f"{name}: ok")
    return 0


def wait_for(what, probe, detail=None):
    """Polls `probe` until it returns something true and returns that; after
    DEADLINE_S fails with `what` and, if given, the text `detail()` returns."""
    deadline = time.monotonic() + DEADLINE_S
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(POLL_S)
    raise AssertionError(f"{what}: not reached" + (f"; {detail()}" if detail else ""))


def veiled(colour):
    """A colour of the frozen screen as it shows under the veil."""
    return tuple((v + g + 1) // 2 for v, g in zip(colour, VEIL))


def near(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


@functools.cache
def xlib():
    """libX11 through ctypes, with the calls the scripts make declared."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    display, window, int_, uint = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    x.XOpenDisplay.restype = display
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [display]
    x.XSync.argtypes = [display, int_]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [display]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [display, ctypes.c_ulong]
    x.XGrabKey.argtypes = [display, int_, uint, window, int_, int_, int_]
    x.XUngrabKey.argtypes = [display, int_, uint, window]
    x.XGrabKeyboard.argtypes = [display, window, int_, int_, int_, ctypes.c_ulong]
    x.XUngrabKeyboard.argtypes = [display, ctypes.c_ulong]
    x.XQueryTree.argtypes = [display, window, ctypes.POINTER(window), ctypes.POINTER(window),
                             ctypes.POINTER(ctypes.POINTER(window)), ctypes.POINTER(uint)]
    return x


class XClient:
    """A connection of the script's own to the X display."""

    def __init__(self):
        self.x = xlib()
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = self.x.XDefaultRootWindow(self.display)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


def visible_window(name):
    """The id of a visible window whose name matches the pattern, or None."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    ids = result.stdout.split()
    return ids[0] if result.returncode == 0 and ids else None


def window_geometry(window):
    """x, y, width, height of a window in root coordinates, as xdotool reports them."""
    out = run("xdotool", "getwindowgeometry", "--shell", window, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def window_property(window, name):
    """The text xprop prints for one property of a window ("" when it is not set)."""
    result = subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 and "not found" not in result.stdout else ""


class WindowShot:
    """The pixels of one window (its own area, without the frame) as RGB."""

    def __init__(self, window, path):
        self.path = path
        run("import", "-window", window, path)
        size = run("identify", "-format", "%w %h", path, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = run("convert", path, "-depth", "8", "rgb:-").stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]


class SpacedPresses:
    """Presses key combinations (xdotool names) at least BETWEEN_PRESSES_S apart."""

    def __init__(self):
        self.last = 0.0

    def press(self, keys):
        wait = self.last + BETWEEN_PRESSES_S - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.last = time.monotonic()
        run("xdotool", "key", "--clearmodifiers", keys)


def press_until_shown(program, keys, shown=lambda: visible_window(OVERLAY_TITLE), what="the overlay"):
    """Presses `keys` until `shown()` holds within 2 s of a press: until pictorn
    has grabbed its shortcuts a press reaches nobody."""
    deadline = time.monotonic() + 40
    while time.monotonic() < deadline:
        program.check_running()
        run("xdotool", "key", "--clearmodifiers", keys)
        until = time.monotonic() + 2.0
        while time.monotonic() < until:
            if shown():
                return
            time.sleep(0.02)
        time.sleep(BETWEEN_PRESSES_S)
    raise AssertionError(f"{keys} did not bring up {what}")


def escape_until_hidden(program):
    """Presses Escape until the overlay is gone: it takes the keyboard once it is
    mapped, and a key sent in between goes elsewhere."""
    deadline = time.monotonic() + DEADLINE_S
    while visible_window(OVERLAY_TITLE):
        program.check_running()
        if time.monotonic() > deadline:
            raise AssertionError("Escape did not close the overlay")
        run("xdotool", "key", "Escape")
        time.sleep(BETWEEN_PRESSES_S)


def drag(x0, y0, x1, y1, steps=8):
    """Presses the left button at x0,y0, moves to x1,y1 in steps and releases."""
    run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
    for i in range(1, steps + 1):
        run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
    run("xdotool", "mouseup", "1")


class Pictorn:
    """pictorn started with `args` in a private HOME and XDG folders under `home`,
    its output in `log_path`, `environment` added to its environment. Stopping
    terminates it, then kills it if it does not end, and closes the log; `with`
    stops it however the block ends."""

    def __init__(self, exe, args, home, log_path, cwd, environment=None):
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, **(environment or {}), HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")
        self.log = open(log_path, "wb")
        try:
            self.process = subprocess.Popen([exe, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                            cwd=cwd)
        except BaseException:
            self.log.close()
            raise

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"pictorn ended with status {self.process.returncode}")

    def stop(self):
        if self.log.closed:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False
