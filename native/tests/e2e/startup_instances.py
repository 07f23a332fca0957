#!/usr/bin/env python3
"""End to end: start-up and later launches of the real program.
- With Xft.dpi 144 the settings window opens at 1.5 times its logical size
  (540 x 620, at least 480 x 500).
- With a system tray on the display, start-up writes no GLib critical (the run
  has G_DEBUG=fatal-criticals, so one would end the program).
- A later launch hands its arguments and working folder over to the running
  instance, which shows its settings window again, and exits 0; GLib's own
  options among them mean nothing.
- A later launch while the running instance is paused (SIGSTOP) exits 0 within
  a few seconds.
- "--gapplication-service" as the only argument of a first launch is no option:
  the settings window opens as without arguments.

    startup_instances.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
from pictorn_e2e import Pictorn, executable, run, visible_window, wait_for, window_geometry, window_property

TITLE = "^pictorn — Settings$"
LATER_LAUNCH_LIMIT_S = 10  # far below the 25 s a blocked D-Bus call waits by default


def resources():
    return subprocess.run(["xrdb", "-query"], capture_output=True, text=True).stdout


def set_resources(text):
    if text:
        subprocess.run(["xrdb", "-load"], input=text, text=True, check=True)
    else:
        subprocess.run(["xrdb", "-remove"], check=True)


def check_scaled_window(exe, workdir):
    before = resources()
    set_resources("Xft.dpi: 144\n")
    try:
        with Pictorn(exe, [], os.path.join(workdir, "home-dpi"), os.path.join(workdir, "dpi.log"), workdir):
            window = wait_for("the settings window", lambda: visible_window(TITLE))
            size = window_geometry(window)[2:]
            if size != (810, 930):
                raise AssertionError(f"at Xft.dpi 144 the settings window is {size[0]} x {size[1]}, not 810 x 930")
            hints = window_property(window, "WM_NORMAL_HINTS")
            if "minimum size: 720 by 750" not in hints:
                raise AssertionError(f"at Xft.dpi 144 the minimum size is not 720 x 750: {hints}")
    finally:
        set_resources(before)


def later_launch(exe, args, home, cwd):
    """Runs a later launch; its exit status and how long it took."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), NO_AT_BRIDGE="1")
    started = time.monotonic()
    try:
        done = subprocess.run([exe, *args], env=env, cwd=cwd, capture_output=True, timeout=LATER_LAUNCH_LIMIT_S)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"a later launch with {args} still ran after {LATER_LAUNCH_LIMIT_S} s") from None
    return done.returncode, time.monotonic() - started


def check_tray_and_later_launches(exe, workdir):
    home = os.path.join(workdir, "home")
    log = os.path.join(workdir, "pictorn.log")
    tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "80"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("the system tray", lambda: subprocess.run(
            ["xdotool", "search", "--classname", "^trayer$"], capture_output=True).returncode == 0)
        os.environ["G_DEBUG"] = "fatal-criticals"
        try:
            first = Pictorn(exe, [], home, log, workdir)
        finally:
            del os.environ["G_DEBUG"]
        with first:
            window = wait_for("the settings window", lambda: visible_window(TITLE))
            wait_for("the tray icon docked", lambda: subprocess.run(
                ["xdotool", "search", "--classname", "^pictorn-tray$"], capture_output=True).returncode == 0)
            time.sleep(1)  # the icon's first frames
            first.check_running()

            # The hand-over, seen on the session bus.
            folder = tempfile.mkdtemp(prefix="later-launch-", dir=workdir)
            hand_overs = "type='method_call',interface='org.gtk.Application',member='CommandLine'"
            monitor = subprocess.Popen(
                ["dbus-monitor", "--session", hand_overs],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            time.sleep(0.5)
            run("xdotool", "windowunmap", "--sync", window)
            status, _ = later_launch(exe, ["--gapplication-service", "--capture"], home, folder)
            if status != 0:
                raise AssertionError(f"a later launch exited {status}")
            wait_for("the settings window shown again", lambda: visible_window(TITLE))
            monitor.terminate()
            seen = monitor.communicate()[0]
            for part in ('"--gapplication-service"', '"--capture"', f'"{folder}"'):
                if part not in seen:
                    raise AssertionError(f"the hand-over did not carry {part}: {seen!r}")

            # A paused instance never answers.
            os.kill(first.process.pid, signal.SIGSTOP)
            try:
                status, _ = later_launch(exe, [], home, workdir)
            finally:
                os.kill(first.process.pid, signal.SIGCONT)
            if status != 0:
                raise AssertionError(f"a later launch against a paused instance exited {status}")
            first.check_running()
        with open(log, encoding="utf-8", errors="replace") as f:
            criticals = [line for line in f if "CRITICAL" in line]
        if criticals:
            raise AssertionError(f"start-up wrote {criticals}")
    finally:
        tray.terminate()
        tray.wait()


def check_glib_option_ignored(exe, workdir):
    with Pictorn(exe, ["--gapplication-service"], os.path.join(workdir, "home-service"),
                 os.path.join(workdir, "service.log"), workdir):
        wait_for("the settings window of a launch with --gapplication-service", lambda: visible_window(TITLE))


def main():
    exe = executable(__doc__, "startup_instances")
    workdir = tempfile.mkdtemp(prefix="pictorn-e2e-")
    check_scaled_window(exe, workdir)
    check_tray_and_later_launches(exe, workdir)
    check_glib_option_ignored(exe, workdir)
    print("start-up: scaled window, no criticals, later launches hand over and exit 0, GLib options ignored")


if __name__ == "__main__":
    main()
