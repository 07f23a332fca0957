#!/usr/bin/env python3
"""End to end: a shortcut key that another X client held when pictorn started
is taken once that client lets go and the settings page asks for the status
again, without a restart. Another client grabs Print; pictorn starts with its
settings window and warns that it could not grab "PrintScreen"; the other
client exits; a second launch shows the settings window again, whose page asks
for the status; Print then brings up the overlay. The warning is given once.

    hotkeys_freed_later.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
Since openbox's stock keys hold Print for good, the check itself runs on a
display of its own under an openbox that binds no keys.
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
from pictorn_e2e import Pictorn, XClient, press_until_shown, run_check, visible_window, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "..", "support", "with-xvfb")
INNER = "PICTORN_E2E_KEYLESS_WM"
SETTINGS_TITLE = "^pictorn — Settings$"
XK_PRINT = 0xFF61
GRAB_MODE_ASYNC = 1
NOT_GRABBED = '[Shortcuts] Warning: Failed to grab "PrintScreen": it is already in use by another application'
KEYLESS_OPENBOX = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
  </keyboard>
</openbox_config>
"""


class PrintHolder(XClient):
    """Another X client with a passive grab of Print on the root window."""

    def __init__(self):
        super().__init__()
        x = self.x
        x.XGrabKey(self.display, x.XKeysymToKeycode(self.display, XK_PRINT), 0, self.root, 0, GRAB_MODE_ASYNC,
                   GRAB_MODE_ASYNC)
        x.XSync(self.display, 0)


def log_text(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        return log.read()


def check_on_keyless_display(exe, workdir):
    home = os.path.join(workdir, "home")
    log_path = os.path.join(workdir, "pictorn.log")
    holder = PrintHolder()
    try:
        with Pictorn(exe, [], home, log_path, workdir) as program:
            wait_for("the warning that Print is taken", lambda: program.check_running() or NOT_GRABBED in
                     log_text(log_path), lambda: "log: " + log_text(log_path))
            wait_for("the settings window", lambda: visible_window(SETTINGS_TITLE))
            time.sleep(1.5)  # its page has asked for the status: Print is still the other client's
            holder.close()
            time.sleep(0.5)

            with Pictorn(exe, [], home, os.path.join(workdir, "later.log"), workdir) as later:
                if later.process.wait(timeout=30) != 0:
                    raise AssertionError(f"the second launch ended with status {later.process.returncode}")
            press_until_shown(program, "Print")
            program.check_running()
            warnings = log_text(log_path).count(NOT_GRABBED)
            if warnings != 1:
                raise AssertionError(f"warned {warnings} times that Print is taken, wanted once")
    finally:
        holder.close()


def check(exe, workdir):
    if os.environ.get(INNER) == "1":
        check_on_keyless_display(exe, workdir)
        return
    config = os.path.join(workdir, "wm-config")
    os.makedirs(os.path.join(config, "openbox"))
    with open(os.path.join(config, "openbox", "rc.xml"), "w") as out:
        out.write(KEYLESS_OPENBOX)
    inner = subprocess.run([WITH_XVFB, "--wm", sys.executable, os.path.abspath(__file__), exe],
                           env=dict(os.environ, XDG_CONFIG_HOME=config, **{INNER: "1"}), capture_output=True,
                           text=True, timeout=150)
    if inner.returncode != 0:
        raise AssertionError("on the display with a keyless openbox: " + inner.stderr.strip().splitlines()[-1]
                             if inner.stderr.strip() else f"status {inner.returncode}")


if __name__ == "__main__":
    sys.exit(run_check(__doc__, "hotkeys_freed_later", check))
