#!/usr/bin/env python3
"""End to end: the close that a copy or a share schedules after its toast never
closes a later capture. On the overlay of pictorn --silent, shown with
Ctrl+Win+S over a grey screen, with a selection drawn: Enter (copy) or a click
on the share button, Escape at once, and Ctrl+Win+S as soon as the overlay is
hidden. The new overlay must come up and stay up well past the moment the
earlier action's close was due.

    overlay_delayed_close.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
WhatsApp links go to a handler of the private home that only notes them.
"""
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, OVERLAY_TITLE, Pictorn, drag, press_until_shown, run, run_check,
                         visible_window, wait_for, write_config)
from overlay_capture import GREY, grey_desktop, is_accent

SELECTION = (300, 200, 1100, 600)
# The toolbar hangs 10 px below the selection, 40 px high, its right edge under
# the selection's; from its last yellow column the share button's centre is
# 86 px to the left (save, copy, share, 30 px buttons 2 px apart, 7 px padding).
TOOLBAR_MIDDLE = SELECTION[3] + 30
SHARE_FROM_RIGHT = 86
SHOWN_WITHIN_S = 5.0
STAYS_UP_S = 2.5  # the longest delayed close is 1 s after the share's reply


def register_share_handler(home):
    """A default handler for whatsapp: links that appends each link to a file."""
    os.makedirs(home)
    noted = os.path.join(home, "shared-links")
    script = os.path.join(home, "note-link.sh")
    with open(script, "w") as out:
        out.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{noted}'\n")
    os.chmod(script, 0o755)
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "pictorn-test-share.desktop"), "w") as out:
        out.write(f"[Desktop Entry]\nType=Application\nName=Share handler\nExec={script} %u\n"
                  "MimeType=x-scheme-handler/whatsapp;\nNoDisplay=true\n")
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\nx-scheme-handler/whatsapp=pictorn-test-share.desktop\n")
    return noted


def soon(probe, within):
    """Whether `probe()` holds within `within` seconds, polled closely."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        if probe():
            return True
        time.sleep(0.005)
    return False

def check(exe, workdir):
    width, height, pictures = grey_desktop(workdir)
    home = os.path.join(workdir, "home")
    noted = register_share_handler(home)
    # Region capture on F9, one key without modifiers, so that the press that
    # follows Escape reaches pictorn at once.
    write_config(home, {"captureRegion": "F9"}, desktopFolder="")

    def copy():
        run("xdotool", "key", "Return")

    def share():
        shot = pictures.take("toolbar.png")
        right = max(x for x in range(SELECTION[0], width) if is_accent(shot.pixel(x, TOOLBAR_MIDDLE)))
        run("xdotool", "mousemove", str(right - SHARE_FROM_RIGHT), str(TOOLBAR_MIDDLE), "click", "1")

    with Pictorn(exe, ["--silent"], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
        for name, action in (("copy", copy), ("share", share)):
            press_until_shown(program, "F9")
            pictures.wait_for(f"{name}: the overlay under the veil",
                lambda: pictures.veiled_centre(f"{name}-overlay.png", GREY))
            drag(*SELECTION)
            time.sleep(0.5)
            action()
            run("xdotool", "key", "Escape")
            if not soon(lambda: not visible_window(OVERLAY_TITLE), SHOWN_WITHIN_S):
                raise AssertionError(f"{name}: Escape left the overlay shown")
            # One press only: a later one would start a capture of its own.
            run("xdotool", "key", "--clearmodifiers", "F9")
            if not soon(lambda: visible_window(OVERLAY_TITLE), SHOWN_WITHIN_S):
                raise AssertionError(f"{name}: no overlay came up for the capture after Escape")
            shown = time.monotonic()
            if soon(lambda: not visible_window(OVERLAY_TITLE), STAYS_UP_S):
                raise AssertionError(f"{name}: the new overlay closed {time.monotonic() - shown:.2f} s "
                                     "after it came up")
            pictures.wait_for(f"{name}: the new overlay under the veil",
                lambda: pictures.veiled_centre(f"{name}-next-overlay.png", GREY))
            program.check_running()
            run("xdotool", "key", "Escape")
            wait_for(f"{name}: the overlay closed", lambda: not visible_window(OVERLAY_TITLE))
            time.sleep(BETWEEN_PRESSES_S)

        wait_for("the share handed a WhatsApp link on",
                 lambda: os.path.exists(noted) and "whatsapp:" in open(noted).read())


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "overlay_delayed_close", check))
