#!/usr/bin/env python3
"""End to end: Capture Region switched off and on again in the settings window
under openbox's stock keys, which hold Print and Alt+Print. Switching it on
again must not be refused ("PrintScreen" is a Print Screen combination, which
the trial always lets pass): no alert comes up, config.json has it enabled, and
the built-in Ctrl+Win+S, which needs region capture on, brings up the overlay.

    hotkeys_print_toggle.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import BETWEEN_PRESSES_S, escape_until_hidden, press_until_shown, run, run_check, wait_for
from hotkeys_taken_by_wm import held_by_another_client
from settings_window import click, dialog_of, settings_shown, settled_recorder, stored_config

TOGGLE_FROM_RECORDER = 38  # the recorder point lies 30 px left of the toggle track


def region_enabled(home):
    config = stored_config(home)
    return config["hotkeys"]["captureRegion"]["enabled"] if config else None


def check(exe, workdir):
    if not held_by_another_client(0):
        raise AssertionError("the window manager must hold Print (openbox's stock keys)")
    home = os.path.join(workdir, "home")
    with settings_shown(exe, workdir, home) as (program, settings, shot):
        recorder = settled_recorder(settings, shot, workdir)
        toggle = (recorder[0] + TOGGLE_FROM_RECORDER, recorder[1])

        click(settings, toggle)
        wait_for("Capture Region stored off", lambda: region_enabled(home) is False,
                 lambda: f"stored {region_enabled(home)!r}, pictures in {workdir}")
        # The banner of keys in use changes with the status and may move the
        # toggle; the click left the focus on it, so a space switches it back.
        time.sleep(0.5)
        run("xdotool", "key", "space")
        wait_for("Capture Region stored on", lambda: region_enabled(home) is True or dialog_of(settings),
                 lambda: f"stored {region_enabled(home)!r}, pictures in {workdir}")
        # An alert would come up at once; give it time to show.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if dialog_of(settings):
                raise AssertionError(f"switching Capture Region on again was refused in an alert "
                                     f"(stored {region_enabled(home)!r})")
            time.sleep(0.1)
        if region_enabled(home) is not True:
            raise AssertionError(f"Capture Region is stored {region_enabled(home)!r}")

        time.sleep(BETWEEN_PRESSES_S)
        press_until_shown(program, "ctrl+super+s")
        escape_until_hidden(program)


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "hotkeys_print_toggle", check))
