#!/usr/bin/env python3
"""Footprint benchmark on a 4K virtual screen showing a desktop picture: the
memory of pictorn (PSS summed over pictorn and all its web-view processes)
idle, while the overlay shows a capture, and idle again after the first
capture and after many; the time from the mouse-up that ends a 1728x1080
selection (Enter follows at once) until the image can be read from the
clipboard; and the time from starting pictorn until its tray icon asks to be
docked. Prints one line per figure with its target beside it.

    footprint.py [--captures N] [--copies N] [--starts N] [--settle S]
                 [--picture PNG] [pictorn executable]

It runs itself on a private virtual display (with-xvfb, no window manager: the
overlay takes the keyboard itself), never on the desktop's. A benchmark, not a
test: the exit status tells only whether the rounds could run.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(NATIVE, "tests", "e2e"))
sys.path.insert(0, HERE)
from pictorn_bench import OverlayDriver, RootPicture, SelectionWatch, TrayManager, tree_memory  # noqa: E402
from pictorn_e2e import DEADLINE_S, Pictorn, run  # noqa: E402

SCREEN = (3840, 2160)
SELECTION = (1728, 1080)
TARGET_IDLE_MB = 100
TARGET_SHOWING_MB = 250
TARGET_GROWTH_MB = 20
TARGET_COPY_MS = 110
TARGET_START_MS = 150
# The region capture's default key, and the combination pictorn also takes.
CAPTURE_KEYS = ("Print", "ctrl+super+s")
POLL_S = 0.005
KEY_LOST_S = 3.0  # no copy by then: Enter is pressed again and the round not timed
NOISE = ("dbus-daemon", "SpiRegistry daemon", "X connection to", "Activating service", "Successfully activated")


def mb(mib):
    return mib * 1024 * 1024 / 1e6


class Session(OverlayDriver):
    """One running pictorn and the rounds driven on it."""

    def __init__(self, program):
        super().__init__(program, CAPTURE_KEYS)

    def open_overlay(self, first=False):
        self.open(first)
        # The page draws the frozen screen right after the window shows.
        time.sleep(0.3)

    def copy_selection(self, watch):
        """ms from the mouse-up that ends the selection to the PNG read back, or
        None when the page did not get the Enter key (it is pressed again then)."""
        x0, y0 = 500, 400
        x1, y1 = x0 + SELECTION[0], y0 + SELECTION[1]
        watch.take()
        run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
        for i in range(1, 9):
            run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // 8), str(y0 + (y1 - y0) * i // 8))
        began = time.monotonic()
        run("xdotool", "mouseup", "1", "key", "Return")
        took = None
        for attempt in range(3):
            deadline = time.monotonic() + KEY_LOST_S
            while not watch.taken_by_other() and time.monotonic() < deadline:
                time.sleep(POLL_S)
            if watch.taken_by_other():
                png = run("xclip", "-o", "-selection", "clipboard", "-t", "image/png").stdout
                if attempt == 0:
                    took = (time.monotonic() - began) * 1000
                if not png.startswith(b"\x89PNG"):
                    raise AssertionError("the clipboard holds no PNG image")
                break
            run("xdotool", "key", "Return")
        else:
            run("import", "-window", "root", os.path.join(self.program.workdir, "no-copy.png"))
            raise AssertionError("the copy did not reach the clipboard")
        if not self.wait_shown(False, DEADLINE_S):
            raise AssertionError("the overlay did not close after the copy")
        return took


DETAIL = []  # (reading, {(name, pid): (RSS, PSS)}) for --detail


def settle_pss(pid, seconds, reading):
    """PSS in MB summed over pictorn's processes, `seconds` from now."""
    time.sleep(seconds)
    memory = tree_memory(pid)
    DETAIL.append((reading, memory))
    return mb(sum(pss for _, pss in memory.values()))


def memory_and_copies(exe, workdir, options):
    home = os.path.join(workdir, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    figures = {}
    copies = []
    watch = SelectionWatch()
    try:
        with Pictorn(exe, ["--silent"], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
            pid = program.process.pid
            program.workdir = workdir
            session = Session(program)
            figures["idle"] = settle_pss(pid, options.settle, "idle")
            session.open_overlay(first=True)
            figures["showing"] = settle_pss(pid, 2.0, "showing")
            session.close_with_escape()
            figures["first"] = settle_pss(pid, options.settle, "after 1")
            copy_every = max(1, (options.captures - 1) // max(1, options.copies))
            for done in range(2, options.captures + 1):
                session.open_overlay()
                if len(copies) < options.copies and (done - 1) % copy_every == 0:
                    copies.append(session.copy_selection(watch))
                else:
                    session.close_with_escape()
            while len(copies) < options.copies:
                session.open_overlay()
                copies.append(session.copy_selection(watch))
            figures["after"] = settle_pss(pid, options.settle, f"after {options.captures}")
    finally:
        watch.close()
    return figures, copies


def start_times(exe, workdir, rounds):
    """ms from starting pictorn --silent until its tray icon asks to dock."""
    home = os.path.join(workdir, "home")
    times = []
    for index in range(rounds + 1):
        tray = TrayManager()
        try:
            began = time.monotonic()
            with Pictorn(exe, ["--silent"], home, os.path.join(workdir, f"start-{index}.log"), workdir) as program:
                docked = tray.wait_dock_request(DEADLINE_S, lambda: program.process.poll() is None)
                if docked is None:
                    raise AssertionError("the tray icon never asked to dock")
                if index > 0:  # the first start warms the file cache
                    times.append((docked - began) * 1000)
                time.sleep(0.5)
        finally:
            tray.close()
    return times


def paint_root(picture, workdir):
    if not picture or not os.path.exists(picture):
        picture = os.path.join(workdir, "noise.png")
        run("convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "xc:", "+noise", "Random", picture)
    return RootPicture(picture)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--captures", type=int, default=50)
    parser.add_argument("--copies", type=int, default=10)
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--settle", type=float, default=10.0, help="seconds before an idle reading")
    parser.add_argument("--picture", default=os.path.join(NATIVE, "..", "..", "shared", "bench",
                                                           "desktop-3840x2160.png"))
    parser.add_argument("--detail", action="store_true", help="PSS of each process at each reading")
    parser.add_argument("--on-this-display", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("program", nargs="?", default=os.path.join(NATIVE, "build", "linux", "pictorn"))
    options = parser.parse_args()
    exe = os.path.abspath(options.program)
    if not os.access(exe, os.X_OK):
        parser.error(f"no pictorn executable at {exe}")
    if not options.on_this_display:
        helper = os.path.join(NATIVE, "tests", "support", "with-xvfb")
        command = [helper, "--size", f"{SCREEN[0]}x{SCREEN[1]}", sys.executable, os.path.abspath(__file__),
                   "--on-this-display", "--captures", str(options.captures), "--copies", str(options.copies),
                   "--starts", str(options.starts), "--settle", str(options.settle),
                   *(["--detail"] if options.detail else []),
                   "--picture", os.path.abspath(options.picture), exe]
        # The session bus and the accessibility registry chatter on standard error.
        inner = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
        for line in inner.stderr:
            if not line.startswith(NOISE):
                sys.stderr.write(line)
        return inner.wait()

    workdir = tempfile.mkdtemp(prefix="pictorn-footprint-")
    w, h = SCREEN
    try:
        root_picture = paint_root(options.picture, workdir)
        figures, copies = memory_and_copies(exe, workdir, options)
        print(f"memory (PSS, all processes) idle: {figures['idle']:.0f} MB (target <= {TARGET_IDLE_MB} MB)")
        print(f"memory while the overlay shows a {w}x{h} capture: {figures['showing']:.0f} MB "
              f"(target <= {TARGET_SHOWING_MB} MB)")
        growth = figures["after"] - figures["first"]
        print(f"memory after {options.captures} captures + {len(copies)} copies at {w}x{h}, idle: "
              f"{figures['after']:.0f} MB, {growth:+.0f} MB from {figures['first']:.0f} MB idle after the first "
              f"capture (target within {TARGET_GROWTH_MB} MB)")
        timed = [t for t in copies if t is not None]
        lost = len(copies) - len(timed)
        print(f"mouse-up -> image on the clipboard, {SELECTION[0]}x{SELECTION[1]} selection at {w}x{h}: "
              + (f"median {statistics.median(timed):.0f} ms over {len(timed)} (min {min(timed):.0f}, "
                 f"max {max(timed):.0f})" if timed else "no round timed")
              + (f", {lost} more slower than {KEY_LOST_S:.0f} s (Enter pressed again, not timed)" if lost else "") + f" (target <= {TARGET_COPY_MS} ms)")
        if options.detail:
            for reading, memory in DETAIL:
                parts = ", ".join(f"{name}[{pid}] {mb(pss):.0f}" for (name, pid), (_, pss) in sorted(memory.items()))
                print(f"  PSS MB {reading}: {parts}")
        sys.stdout.flush()
        root_picture.close()
        starts = start_times(exe, workdir, options.starts)
        if starts:
            print(f"cold start -> tray icon docked: median {statistics.median(starts):.0f} ms over {len(starts)} "
                  f"(min {min(starts):.0f}, max {max(starts):.0f}) (target <= {TARGET_START_MS} ms)")
    except AssertionError as error:
        print(f"footprint: {error} (log in {workdir})", file=sys.stderr)
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
