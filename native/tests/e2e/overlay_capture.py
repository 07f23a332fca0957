#!/usr/bin/env python3
"""End to end: pictorn --capture on the current X display shows the overlay with
the frozen screen under the veil; a drag with xdotool shows the frame, the
dimension badge and the toolbar.

    overlay_capture.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
Pictures of each step are left in the work folder for a failing run.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

VEIL = (17, 17, 17)
ACCENT = (0xFF, 0xD4, 0x00)
DEADLINE_S = 20.0  # how long to wait for the program to reach a state, not a measurement


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def screen_size():
    out = run("xdotool", "getdisplaygeometry").stdout.split()
    return int(out[0]), int(out[1])


class Shot:
    """One screenshot of the root window as raw RGB bytes."""

    def __init__(self, path, width, height):
        self.path, self.width, self.height = path, width, height
        run("import", "-window", "root", path)
        self.rgb = run("convert", path, "-depth", "8", "rgb:-").stdout
        if len(self.rgb) != width * height * 3:
            raise RuntimeError(f"{path}: unexpected size")

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]


def points(x0, y0, x1, y1, step=5):
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            yield x, y


def dimmed(c):
    return tuple(round(v * 0.5 + g * 0.5) for v, g in zip(c, VEIL))


def near(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def share(shot, rect, predicate):
    pts = list(points(*rect, step=2))
    return sum(1 for x, y in pts if predicate(shot.pixel(x, y))) / len(pts)


# Colour management and dithering may move a channel by a few steps.
def matches(shot, ref, rect, transform, tol=12, need=0.97):
    return share_ref(shot, ref, rect, transform, tol) >= need


def share_ref(shot, ref, rect, transform, tol):
    pts = list(points(*rect))
    good = sum(1 for x, y in pts if near(shot.pixel(x, y), transform(ref.pixel(x, y)), tol))
    return good / len(pts)


def is_accent(c):
    return near(c, ACCENT, 40)


def is_dark(c):
    return max(c) < 90


def wait_for(what, probe, workdir):
    deadline = time.monotonic() + DEADLINE_S
    last = None
    while time.monotonic() < deadline:
        ok, last = probe()
        if ok:
            return last
        time.sleep(0.2)
    raise AssertionError(f"{what}: not reached; last picture {last.path if last else 'none'} in {workdir}")


def overlay_visible():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^pictorn Overlay$"],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.strip() != ""


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    exe = os.path.abspath(sys.argv[1])
    if not os.environ.get("DISPLAY"):
        print("overlay_capture: no DISPLAY (run under with-xvfb --wm)", file=sys.stderr)
        return 2

    workdir = tempfile.mkdtemp(prefix="pictorn-e2e-")
    home = os.path.join(workdir, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), NO_AT_BRIDGE="1")

    width, height = screen_size()
    # A busy, known picture on the root window: the screen that gets frozen.
    pattern = os.path.join(workdir, "pattern.png")
    # Kept bright, so that the veil changes every pixel by far more than the tolerance.
    run("convert", "-seed", "7", "-size", f"{width}x{height}", "plasma:fractal", "+level", "35%,100%", pattern)
    subprocess.run(["display", "-window", "root", pattern], capture_output=True)
    ref = Shot(os.path.join(workdir, "0-desktop.png"), width, height)
    if len({ref.pixel(x, y) for x, y in points(0, 0, width, height, 97)}) < 50:
        raise AssertionError("the desktop picture did not take")

    log = open(os.path.join(workdir, "pictorn.log"), "wb")
    program = subprocess.Popen([exe, "--capture"], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=workdir)
    try:
        whole = (0, 0, width, height)

        def veiled():
            if not overlay_visible():
                return False, None
            shot = Shot(os.path.join(workdir, "1-overlay.png"), width, height)
            return matches(shot, ref, whole, dimmed), shot

        wait_for("overlay shown with the frozen screen under the veil", veiled, workdir)

        # Draw a selection of 400 x 250 px at 300, 200.
        x0, y0, x1, y1 = 300, 200, 700, 450
        run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
        for i in range(1, 9):
            run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // 8), str(y0 + (y1 - y0) * i // 8))
        run("xdotool", "mouseup", "1")
        run("xdotool", "mousemove", "5", str(height - 5))

        def selected():
            shot = Shot(os.path.join(workdir, "2-selection.png"), width, height)
            inside = (x0 + 4, y0 + 4, x1 - 4, y1 - 4)
            frame_top = (x0 + 10, y0, x1 - 10, y0 + 1)
            frame_left = (x0, y0 + 10, x0 + 1, y1 - 10)
            badge = (x0 + 3, y0 - 27, x0 + 60, y0 - 13)
            toolbar_band = (x1 - 380, y1 + 11, x1 - 2, y1 + 14)
            below_toolbar = (x1 - 380, y1 + 60, x1, y1 + 120)
            ok = (matches(shot, ref, inside, lambda c: c)
                  and share(shot, frame_top, is_accent) > 0.9
                  and share(shot, frame_left, is_accent) > 0.9
                  and share(shot, badge, is_accent) > 0.5 and share(shot, badge, is_dark) > 0.05
                  and share(shot, toolbar_band, is_accent) > 0.9
                  and matches(shot, ref, below_toolbar, dimmed)
                  and matches(shot, ref, (0, 0, width, y0 - 40), dimmed))
            return ok, shot

        wait_for("frame, badge and toolbar after the drag", selected, workdir)
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        log.close()

    shutil.rmtree(workdir, ignore_errors=True)
    print("overlay_capture: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
