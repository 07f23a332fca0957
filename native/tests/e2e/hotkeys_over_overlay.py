#!/usr/bin/env python3
"""End to end: capture shortcuts pressed while the overlay is shown. The overlay
holds the keyboard then, so the shortcuts' root-window grabs cannot fire; the
press must still be taken for the shortcut and never reach the page. pictorn
runs in the tray (--silent) in the save mode "desktop" with Capture Full Screen
bound to Ctrl+Shift+C in config.json. On an overlay with a selection:

- Ctrl+Win+S (the built-in region key) must not act as the page's Ctrl+S: no
  file is written and the overlay stays;
- Ctrl+Shift+C must not act as the page's Ctrl+C: nothing is copied and the
  overlay stays;
- after a burst of both, the keyboard is still the overlay's: Ctrl+S saves the
  selection, and on the next overlay, shown amid a burst of presses, one
  Escape closes it.

    hotkeys_over_overlay.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (BETWEEN_PRESSES_S, OVERLAY_TITLE, Pictorn, drag, press_until_shown, run, run_check,
                         visible_window, wait_for, write_config)
from overlay_capture import GREY, grey_desktop

SETTLE_S = 1.5  # time for a press that got through to save or copy and close the overlay

def saved_files(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def clipboard_has_png():
    copied = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"],
                            capture_output=True, timeout=10).stdout
    return copied.startswith(b"\x89PNG")


def clear_clipboard():
    # Empty text; xclip keeps serving it in the background.
    subprocess.run(["xclip", "-selection", "clipboard", "/dev/null"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def check(exe, workdir):
    _, _, pictures = grey_desktop(workdir)
    home = os.path.join(workdir, "home")
    folder = os.path.join(workdir, "shots")
    write_config(home, {"captureFullscreen": "Ctrl+Shift+C"}, saveMode="desktop", desktopFolder=folder)
    with Pictorn(exe, ["--silent"], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
        press_until_shown(program, "ctrl+super+s")
        pictures.wait_for("the overlay under the veil", lambda: pictures.veiled_centre("1-overlay.png", GREY))
        drag(300, 200, 700, 450)
        time.sleep(0.5)
        clear_clipboard()

        for keys, what in (("ctrl+super+s", "Ctrl+Win+S"), ("ctrl+shift+c", "Ctrl+Shift+C")):
            time.sleep(BETWEEN_PRESSES_S)
            run("xdotool", "key", "--clearmodifiers", keys)
            time.sleep(SETTLE_S)
            program.check_running()
            if saved_files(folder):
                raise AssertionError(f"{what} over the overlay saved {saved_files(folder)}")
            if clipboard_has_png():
                raise AssertionError(f"{what} over the overlay copied the selection")
            if not visible_window(OVERLAY_TITLE):
                raise AssertionError(f"{what} over the overlay closed it")

        run("xdotool", "key", "--delay", "15", *["ctrl+super+s", "ctrl+shift+c"] * 8)
        time.sleep(SETTLE_S)
        if saved_files(folder) or clipboard_has_png() or not visible_window(OVERLAY_TITLE):
            raise AssertionError("a burst of shortcuts over the overlay reached the page")
        # The overlay's own keys still reach it.
        run("xdotool", "key", "ctrl+s")
        wait_for("Ctrl+S saves the selection", lambda: saved_files(folder))
        wait_for("the overlay closed after the save", lambda: not visible_window(OVERLAY_TITLE))

        # The next overlay comes up amid a burst of presses; none of them may keep
        # the keyboard from it.
        time.sleep(BETWEEN_PRESSES_S)
        run("xdotool", "key", "--clearmodifiers", "--delay", "40", *["ctrl+super+s"] * 25)
        wait_for("the overlay shown by the burst", lambda: visible_window(OVERLAY_TITLE))
        time.sleep(0.5)
        run("xdotool", "key", "Escape")
        wait_for("one Escape closes the overlay", lambda: not visible_window(OVERLAY_TITLE))
        program.check_running()


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "hotkeys_over_overlay", check))
