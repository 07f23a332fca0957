#!/usr/bin/env python3
"""End to end: choosing a colour while typing a text annotation leaves the
keyboard with the text editor. On the overlay of pictorn --capture: a selection,
the text tool (T), a press in the selection, "Hello ", the palette's red, "world",
Enter. The overlay must stay open (Enter went to the editor, not to the copy)
and show one red text as wide as "Hello world".

    overlay_text_focus.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import OVERLAY_TITLE, Pictorn, drag, run, run_check, visible_window
from overlay_capture import GREY, centre, grey_desktop, is_accent, pixels_like, share

TRIGGER = (255, 227, 89)  # the colour button: white at 35% over the toolbar's yellow
RED = (239, 68, 68)
SELECTION = (300, 200, 1100, 600)
PRESS = (400, 300)  # the text starts 8 px right of and 6 px below it
HELLO_WIDTH_MAX = 60  # "Hello" alone at 16 px is about 40 px wide; "Hello world" about 90


def click(x, y):
    run("xdotool", "mousemove", str(x), str(y), "click", "1")


def check(exe, workdir):
    width, height, pictures = grey_desktop(workdir)
    x0, y0, x1, y1 = SELECTION
    toolbar_band = (x0, y1 + 5, x1 + 5, y1 + 60)
    with Pictorn(exe, ["--capture"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"),
                 workdir) as program:
        pictures.wait_for("overlay shown under the veil",
            lambda: visible_window(OVERLAY_TITLE) and pictures.veiled_centre("1-overlay.png", GREY))
        drag(*SELECTION)
        pictures.wait_for("the toolbar below the selection", lambda: pixels_like(
            pictures.take("2-selection.png"), toolbar_band, TRIGGER, 14))
        trigger = centre(pixels_like(pictures.last, toolbar_band, TRIGGER, 14))

        run("xdotool", "key", "t")
        click(*PRESS)
        time.sleep(0.5)  # the editor takes the focus 20 ms after it opens
        run("xdotool", "type", "--delay", "50", "Hello ")
        click(*trigger)
        popover_area = (x0, y0, x1, trigger[1] - 20)
        pictures.wait_for("the colour palette", lambda: pixels_like(
            pictures.take("3-palette.png"), popover_area, RED, 10))
        click(*centre(pixels_like(pictures.last, popover_area, RED, 10)))
        run("xdotool", "type", "--delay", "50", "world")
        run("xdotool", "key", "Return")
        time.sleep(1.0)  # a copy would have closed the overlay 250 ms after Enter
        program.check_running()
        if not visible_window(OVERLAY_TITLE):
            raise AssertionError("Enter closed the overlay: the typing had lost the text editor")

        text_area = (PRESS[0], PRESS[1], PRESS[0] + 300, PRESS[1] + 40)

        def text_drawn():
            found = pixels_like(pictures.take("4-text.png"), text_area, RED, 60)
            return found and max(x for x, _ in found) - min(x for x, _ in found) > HELLO_WIDTH_MAX

        pictures.wait_for("one red text as wide as \"Hello world\"", text_drawn)
        if share(pictures.last, toolbar_band, is_accent) < 0.05:
            raise AssertionError("the toolbar is gone")
        run("xdotool", "key", "Escape")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_text_focus", check))
