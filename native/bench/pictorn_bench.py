"""Helpers shared by the Python benchmarks that drive the real pictorn program on
an X display: the memory of a process tree, a stand-in system tray that notes
when an icon asks to dock, the owner of an X selection, and the capture key and
Escape that open and close the overlay.

Scripts add this folder to sys.path and set sys.dont_write_bytecode first, so
that no __pycache__ lands in the source tree.
"""
import ctypes
import os
import select
import subprocess
import time

from pictorn_e2e import DEADLINE_S, OVERLAY_TITLE, SpacedPresses, run, visible_window


def descendants(root_pid):
    """pid -> program name of root_pid and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass  # gone meanwhile
    found, frontier = {}, [root_pid]
    while frontier:
        pid = frontier.pop()
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                name = os.path.basename(cmdline.read().split(b"\0")[0].decode(errors="replace"))
        except OSError:
            continue
        found[pid] = name or "?"
        frontier.extend(child for child, parent in parents.items() if parent == pid)
    return found


def resident_mib(pid):
    """(RSS, PSS) in MiB from smaps_rollup, or None when the process is gone."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
                    values[parts[0]] = int(parts[1]) / 1024
    except OSError:
        return None
    if "Rss:" not in values or "Pss:" not in values:
        return None
    return values["Rss:"], values["Pss:"]


def tree_memory(root_pid):
    """{(name, pid): (RSS, PSS)} of root_pid and its descendants."""
    found = {}
    for pid, name in descendants(root_pid).items():
        memory = resident_mib(pid)
        if memory:
            found[(name, pid)] = memory
    return found


def tree_pss_mib(root_pid):
    """PSS summed over root_pid and its descendants, in MiB."""
    return sum(pss for _, pss in tree_memory(root_pid).values())


class _Display:
    """The few Xlib calls the helpers below need, through ctypes."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        for name in ("XPending", "XConnectionNumber", "XFlush", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x.XDefaultVisual.restype = ctypes.c_void_p
        x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDefaultGC.restype = ctypes.c_void_p
        x.XDefaultGC.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCreatePixmap.restype = ctypes.c_ulong
        x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
        x.XCreateImage.restype = ctypes.c_void_p
        x.XCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
        x.XPutImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p] + \
            [ctypes.c_int] * 4 + [ctypes.c_uint] * 2
        x.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x = x
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.window = x.XCreateSimpleWindow(self.dpy, x.XDefaultRootWindow(self.dpy), 0, 0, 1, 1, 0, 0, 0)

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def close(self):
        self.x.XDestroyWindow(self.dpy, self.window)
        self.x.XCloseDisplay(self.dpy)


class RootPicture:
    """Shows a picture as the root window's background for as long as it is open."""

    def __init__(self, png):
        self.d = _Display()
        x, dpy = self.d.x, self.d.dpy
        size = subprocess.run(["identify", "-format", "%w %h", png], check=True, capture_output=True, text=True)
        width, height = map(int, size.stdout.split())
        # A 24-bit TrueColor visual takes 32-bit pixels in B, G, R, x order.
        self.pixels = subprocess.run(["convert", png, "-depth", "8", "bgra:-"], check=True,
                                     capture_output=True).stdout
        screen = x.XDefaultScreen(dpy)
        root = x.XDefaultRootWindow(dpy)
        pixmap = x.XCreatePixmap(dpy, root, width, height, 24)
        image = x.XCreateImage(dpy, x.XDefaultVisual(dpy, screen), 24, 2, 0, self.pixels, width, height, 32, 0)
        x.XPutImage(dpy, pixmap, x.XDefaultGC(dpy, screen), image, 0, 0, 0, 0, width, height)
        x.XSetWindowBackgroundPixmap(dpy, root, pixmap)
        x.XClearWindow(dpy, root)
        x.XSync(dpy, 0)

    def close(self):
        self.d.close()


class TrayManager:
    """Owns _NET_SYSTEM_TRAY_S0 as a panel's notification area does, and notes
    the moment an icon asks to be docked. It docks nothing: the request itself
    is the moment the tray icon is ready."""

    CLIENT_MESSAGE = 33
    REQUEST_DOCK = 0

    def __init__(self):
        self.d = _Display()
        self.opcode = self.d.atom("_NET_SYSTEM_TRAY_OPCODE")
        self.d.x.XSetSelectionOwner(self.d.dpy, self.d.atom("_NET_SYSTEM_TRAY_S0"), self.d.window, 0)
        self.d.x.XSync(self.d.dpy, 0)

    def wait_dock_request(self, deadline_s, still_running=lambda: True):
        """time.monotonic() when a dock request came, or None at the deadline."""
        event = (ctypes.c_long * 24)()
        fd = self.d.x.XConnectionNumber(self.d.dpy)
        end = time.monotonic() + deadline_s
        while time.monotonic() < end and still_running():
            while self.d.x.XPending(self.d.dpy):
                self.d.x.XNextEvent(self.d.dpy, event)
                now = time.monotonic()
                # XClientMessageEvent: type, ..., message_type at word 5, data.l from word 7.
                if (event[0] & 0xFFFFFFFF) == self.CLIENT_MESSAGE and event[5] == self.opcode \
                        and event[8] == self.REQUEST_DOCK:
                    return now
            select.select([fd], [], [], 0.05)
        return None

    def close(self):
        self.d.close()


class SelectionWatch:
    """Takes an X selection (CLIPBOARD by default) with a window of its own and
    tells when another client has taken it."""

    def __init__(self, selection="CLIPBOARD"):
        self.d = _Display()
        self.selection = self.d.atom(selection)

    def take(self):
        self.d.x.XSetSelectionOwner(self.d.dpy, self.selection, self.d.window, 0)
        self.d.x.XSync(self.d.dpy, 0)

    def taken_by_other(self):
        owner = self.d.x.XGetSelectionOwner(self.d.dpy, self.selection)
        # Requests we do not answer (selection requests to our window) just queue.
        while self.d.x.XPending(self.d.dpy):
            self.d.x.XNextEvent(self.d.dpy, (ctypes.c_long * 24)())
        return owner not in (0, self.d.window)

    def close(self):
        self.d.close()


class OverlayDriver:
    """Opens the overlay with a capture key and closes it with Escape, as a user would."""

    def __init__(self, program, keys, poll_s=0.02):
        self.program = program
        self.keys = keys
        self.key = keys[0]
        self.poll_s = poll_s
        self.presses = SpacedPresses()
        self.clicked_closes = 0

    def press(self):
        self.presses.press(self.key)

    def wait_shown(self, shown, seconds):
        deadline = time.monotonic() + seconds
        while (visible_window(OVERLAY_TITLE) is not None) != shown:
            self.program.check_running()
            if time.monotonic() > deadline:
                return False
            time.sleep(self.poll_s)
        return True

    def open(self, first=False):
        # Until pictorn has grabbed its shortcuts, the first press reaches nobody;
        # the first round also tries each key in turn.
        for attempt in range(int(DEADLINE_S // 2) if first else 1):
            if first:
                self.key = self.keys[attempt % len(self.keys)]
            self.press()
            if self.wait_shown(True, 2.0 if first else DEADLINE_S):
                return
        raise AssertionError(f"{' or '.join(self.keys)} did not bring up the overlay")

    def close_with_escape(self, grace_s=1.0):
        """Escape; when it is lost, a click gives the page its focus back and Escape
        is pressed again (counted in clicked_closes)."""
        run("xdotool", "key", "Escape")
        if self.wait_shown(False, grace_s):
            return
        self.clicked_closes += 1
        run("xdotool", "click", "1", "key", "Escape")
        if not self.wait_shown(False, DEADLINE_S):
            raise AssertionError("Escape did not close the overlay")
