#!/usr/bin/env python3
"""End to end, in the real overlay (pictorn in the tray, Ctrl+Win+S):

- a press cut short by Escape (its release comes only after the overlay has
  gone) does not come back in the next capture: moving the pointer there with
  no button held draws no selection;
- with the toolbar placed at the top (a selection touching the bottom, its top
  100 px from the top), the colour palette opens on screen, below the toolbar.

    overlay_press_and_palette.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, OVERLAY_TITLE, Pictorn, drag, near, press_until_shown, run, run_check,
                         visible_window, wait_for)
from overlay_capture import GREY, centre, grey_desktop, pixels_like, share

RED = (239, 68, 68)
TRIGGER = (255, 227, 89)  # the colour button: white at 35% over the toolbar's yellow


def show_overlay(program, pictures, width, height):
    """Ctrl+Win+S until the overlay shows the grey screen under the veil."""
    press_until_shown(program, "ctrl+super+s",
        lambda: visible_window(OVERLAY_TITLE) and pictures.veiled_centre("overlay.png", GREY))


def closed(program):
    program.check_running()
    return not visible_window(OVERLAY_TITLE)


def check(exe, workdir):
    width, height, pictures = grey_desktop(workdir)
    whole = (0, 0, width, height)
    with Pictorn(exe, ["--silent"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"),
                 workdir) as program:
        show_overlay(program, pictures, width, height)
        run("xdotool", "mousemove", "300", "300", "mousedown", "1", "mousemove", "450", "400",
            "mousemove", "600", "500")
        time.sleep(0.3)
        run("xdotool", "key", "Escape")
        wait_for("Escape closed the overlay", lambda: closed(program))
        run("xdotool", "mouseup", "1")
        time.sleep(BETWEEN_PRESSES_S)

        show_overlay(program, pictures, width, height)
        for x, y in ((700, 600), (900, 700), (1100, 800)):
            run("xdotool", "mousemove", str(x), str(y))
            time.sleep(0.1)
        time.sleep(1.0)  # time for a selection to be drawn, were one made
        shot = pictures.take("2-after-moves.png")
        if share(shot, whole, lambda c: near(c, GREY, 12)) > 0.001 or pixels_like(shot, whole, TRIGGER, 14, step=2):
            raise AssertionError(f"the moves drew a selection (picture {shot.path})")

        # Toolbar at the top: the selection touches the bottom, its top 100 px down.
        x0, y0, x1, y1 = 400, 100, 1400, height
        drag(x0, y0, x1, y1 - 1)
        band = (x0, 0, x1 + 5, y0)
        pictures.wait_for("the toolbar above the selection",
                          lambda: pixels_like(pictures.take("3-toolbar.png"), band, TRIGGER, 14, step=2))
        trigger = centre(pixels_like(pictures.last, band, TRIGGER, 14, step=2))
        run("xdotool", "mousemove", str(trigger[0]), str(trigger[1]), "click", "1")
        below = (x0, trigger[1] + 20, x1, min(height, trigger[1] + 300))
        pictures.wait_for("the palette on screen below the toolbar",
                          lambda: pixels_like(pictures.take("4-palette.png"), below, RED, 10, step=2))
        run("xdotool", "key", "Escape")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_press_and_palette", check))
