#!/usr/bin/env python3
"""End to end: tool letters pressed outside the text editor never reach a text.
On the overlay of pictorn --silent, shown with Ctrl+Win+S over a grey screen,
with the same selection each time:

1. the reference: T, a press, "two", a press elsewhere commits it, Enter copies;
2. T, a press, "one", Enter; then R, O, T, a press elsewhere, "two", Enter, and
   Enter copies;
3. after the tool letters of round 2, the reference's steps once more.

The copied band around the text "two" must be the reference's, pixel for pixel,
in rounds 2 and 3: the earlier editor was closed while it had the keyboard, and
the letters typed meanwhile must not land in a later text.

    overlay_text_after_tool_keys.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, OVERLAY_TITLE, Pictorn, drag, near, press_until_shown, run, run_check,
                         visible_window, wait_for)
from overlay_capture import GREY, empty_clipboard, grey_desktop

TEXT = (0xFF, 0xD4, 0x00)  # the default colour
SELECTION = (300, 200, 1100, 600)
FIRST_PRESS = (400, 260)
SECOND_PRESS = (400, 400)  # the text starts 8 px right of and 6 px below it
OUTSIDE_EDITOR = (1000, 550)  # inside the selection, away from both editors
# Rows of the copy (relative to the selection) that hold the second text and nothing else.
BAND = (SECOND_PRESS[1] - SELECTION[1] - 5, SECOND_PRESS[1] - SELECTION[1] + 40)


def click(x, y):
    run("xdotool", "mousemove", str(x), str(y), "click", "1")


def key(name):
    run("xdotool", "key", name)


def type_in_editor(press, text):
    click(*press)
    time.sleep(0.5)  # the editor takes the focus 20 ms after it opens
    run("xdotool", "type", "--delay", "50", text)


def clipboard_png():
    copied = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"],
                            capture_output=True, timeout=10).stdout
    return copied if copied.startswith(b"\x89PNG") else None


class Copy:
    """The clipboard's PNG as RGB rows."""

    def __init__(self, png, path):
        with open(path, "wb") as out:
            out.write(png)
        self.path = path
        self.width, self.height = struct.unpack(">II", png[16:24])
        self.rgb = run("convert", path, "-depth", "8", "rgb:-").stdout

    def rows(self, top, bottom):
        return self.rgb[top * self.width * 3:bottom * self.width * 3]

    def text_extent(self, top, bottom):
        """Leftmost and rightmost column of text-coloured pixels in the rows."""
        columns = [x for y in range(top, bottom) for x in range(self.width)
                   if near(self.rgb[(y * self.width + x) * 3:(y * self.width + x) * 3 + 3], TEXT, 60)]
        return (min(columns), max(columns)) if columns else None


def check(exe, workdir):
    width, height, pictures = grey_desktop(workdir)

    with Pictorn(exe, ["--silent"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"),
                 workdir) as program:

        def capture(n, steps):
            press_until_shown(program, "ctrl+super+s")
            pictures.wait_for(f"round {n}: the overlay under the veil",
                lambda: pictures.veiled_centre(f"{n}-overlay.png", GREY))
            empty_clipboard()
            drag(*SELECTION)
            time.sleep(0.3)
            steps()
            key("Return")
            png = wait_for(f"round {n}: a PNG on the clipboard", clipboard_png)
            wait_for(f"round {n}: the overlay closed", lambda: not visible_window(OVERLAY_TITLE))
            program.check_running()
            time.sleep(BETWEEN_PRESSES_S)
            return Copy(png, os.path.join(workdir, f"{n}-copy.png"))

        def reference_steps():
            key("t")
            type_in_editor(SECOND_PRESS, "two")
            click(*OUTSIDE_EDITOR)

        def tool_key_steps():
            key("t")
            type_in_editor(FIRST_PRESS, "one")
            key("Return")
            for letter in "rot":
                key(letter)
            type_in_editor(SECOND_PRESS, "two")
            key("Return")
            time.sleep(0.3)

        reference = capture(1, reference_steps)
        extent = reference.text_extent(*BAND)
        if not extent or not 15 < extent[1] - extent[0] < 45:
            raise AssertionError(f"round 1: the text \"two\" spans {extent} in {reference.path}")
        for n, steps in ((2, tool_key_steps), (3, reference_steps)):
            copy = capture(n, steps)
            if (copy.width, copy.height) != (reference.width, reference.height):
                raise AssertionError(f"round {n}: copied {copy.width}x{copy.height}, "
                                     f"the reference is {reference.width}x{reference.height}")
            if copy.rows(*BAND) != reference.rows(*BAND):
                raise AssertionError(f"round {n}: the text \"two\" spans {copy.text_extent(*BAND)} in {copy.path}, "
                                     f"the reference's {extent} in {reference.path}")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_text_after_tool_keys", check))
