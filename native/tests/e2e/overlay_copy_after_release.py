#!/usr/bin/env python3
"""End to end: Enter pressed right after the release copies the selection as
released. On the overlay of pictorn --silent, shown with Ctrl+Win+S over a grey
screen, each round presses, then drags a new selection in one burst of moves and
presses Enter straight after the release; the clipboard's PNG must have the released
selection's size every time (the web view may deliver the key before the last
moves and the release).

    overlay_copy_after_release.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, OVERLAY_TITLE, Pictorn, press_until_shown, run, run_check, visible_window,
                         wait_for)
from overlay_capture import GREY, empty_clipboard, grey_desktop

ROUNDS = 5
START = (200, 150)
STEPS = 16
SIZES = [(1200, 700), (900, 500), (1400, 800), (600, 400), (1000, 650)]


def burst_drag_and_enter(width, height):
    """The press, then the moves and the release in one xdotool call with Enter
    at once after them (a key can also overtake the press itself, which no hand
    is quick enough for)."""
    x0, y0 = START
    run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
    time.sleep(0.2)
    moves = []
    for i in range(1, STEPS + 1):
        moves += ["mousemove", str(x0 + width * i // STEPS), str(y0 + height * i // STEPS)]
    run("xdotool", *moves, "mouseup", "1", "key", "Return")


def clipboard_png_size():
    """The clipboard's PNG size, or None while it holds none."""
    copied = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"],
                            capture_output=True, timeout=10).stdout
    if not copied.startswith(b"\x89PNG"):
        return None
    return struct.unpack(">II", copied[16:24])


def check(exe, workdir):
    width, height, pictures = grey_desktop(workdir)
    with Pictorn(exe, ["--silent"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"),
                 workdir) as program:
        for n, (drag_width, drag_height) in enumerate(SIZES[:ROUNDS]):
            press_until_shown(program, "ctrl+super+s")
            # A press before the page has the capture would be dropped with the last one's.
            pictures.wait_for(f"round {n + 1}: the overlay under the veil",
                lambda: pictures.veiled_centre(f"{n + 1}-overlay.png", GREY))
            empty_clipboard()
            burst_drag_and_enter(drag_width, drag_height)
            pictures.wait_for(f"round {n + 1}: a PNG on the clipboard", lambda: clipboard_png_size() or (
                pictures.take(f"{n + 1}-waiting.png") and None))
            copied = clipboard_png_size()
            if copied != (drag_width, drag_height):
                raise AssertionError(f"round {n + 1}: copied {copied[0]}x{copied[1]}, "
                                     f"the released selection is {drag_width}x{drag_height}")
            wait_for("the overlay closed", lambda: not visible_window(OVERLAY_TITLE))
            program.check_running()
            time.sleep(BETWEEN_PRESSES_S)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_copy_after_release", check))
