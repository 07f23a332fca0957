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

sys.dont_write_bytecode = True
from pictorn_e2e import OVERLAY_TITLE, Pictorn, drag, executable, near, run, veiled, visible_window, wait_for

ACCENT = (0xFF, 0xD4, 0x00)
GREY = (128, 128, 128)  # the plain desktop most checks run over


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


def pixels_like(shot, rect, colour, tol, step=1):
    """The points of `rect`, every `step` pixels, whose colour is near `colour`."""
    return [(x, y) for x, y in points(*rect, step=step) if near(shot.pixel(x, y), colour, tol)]


def centre(found):
    return sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found)


def paint_root_pattern(workdir, seed, width, height):
    """A busy plasma picture, kept bright so that the veil moves every pixel by far
    more than the tolerance, on the root window: the screen that gets frozen."""
    pattern = os.path.join(workdir, "pattern.png")
    run("convert", "-seed", str(seed), "-size", f"{width}x{height}", "plasma:fractal", "+level", "35%,100%", pattern)
    subprocess.run(["display", "-window", "root", pattern], capture_output=True)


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


def grey_desktop(workdir):
    """Paints the root window GREY; gives the screen's size and the pictures to take of it."""
    width, height = screen_size()
    run("xsetroot", "-solid", "#%02x%02x%02x" % GREY)
    return width, height, Pictures(workdir, width, height)


def empty_clipboard():
    """Empty text on the clipboard; xclip keeps serving it in the background."""
    subprocess.run(["xclip", "-selection", "clipboard", "/dev/null"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Pictures:
    """Takes the screenshots a wait polls and names the last one if it fails."""

    def __init__(self, workdir, width, height):
        self.workdir, self.width, self.height = workdir, width, height
        self.last = None

    def take(self, name):
        self.last = Shot(os.path.join(self.workdir, name), self.width, self.height)
        return self.last

    def veiled_centre(self, name, colour):
        """Whether a new screenshot's centre shows `colour` under the overlay's veil."""
        return near(self.take(name).pixel(self.width // 2, self.height // 2), veiled(colour), 12)

    def wait_for(self, what, probe):
        self.last = None
        wait_for(what, probe, lambda: f"last picture {self.last.path if self.last else 'none'} in {self.workdir}")


def main():
    exe = executable(__doc__, "overlay_capture")
    workdir = tempfile.mkdtemp(prefix="pictorn-e2e-")

    width, height = screen_size()
    paint_root_pattern(workdir, 7, width, height)
    ref = Shot(os.path.join(workdir, "0-desktop.png"), width, height)
    if len({ref.pixel(x, y) for x, y in points(0, 0, width, height, 97)}) < 50:
        raise AssertionError("the desktop picture did not take")

    pictures = Pictures(workdir, width, height)
    with Pictorn(exe, ["--capture"], os.path.join(workdir, "home"), os.path.join(workdir, "pictorn.log"), workdir):
        whole = (0, 0, width, height)

        def overlay_veiled():
            if not visible_window(OVERLAY_TITLE):
                return False
            return matches(pictures.take("1-overlay.png"), ref, whole, veiled)

        pictures.wait_for("overlay shown with the frozen screen under the veil", overlay_veiled)

        # Draw a selection of 400 x 250 px at 300, 200.
        x0, y0, x1, y1 = 300, 200, 700, 450
        drag(x0, y0, x1, y1)
        run("xdotool", "mousemove", "5", str(height - 5))

        def selected():
            shot = pictures.take("2-selection.png")
            inside = (x0 + 4, y0 + 4, x1 - 4, y1 - 4)
            frame_top = (x0 + 10, y0, x1 - 10, y0 + 1)
            frame_left = (x0, y0 + 10, x0 + 1, y1 - 10)
            badge = (x0 + 3, y0 - 27, x0 + 60, y0 - 13)
            toolbar_band = (x1 - 380, y1 + 11, x1 - 2, y1 + 14)
            below_toolbar = (x1 - 380, y1 + 60, x1, y1 + 120)
            return (matches(shot, ref, inside, lambda c: c)
                    and share(shot, frame_top, is_accent) > 0.9
                    and share(shot, frame_left, is_accent) > 0.9
                    and share(shot, badge, is_accent) > 0.5 and share(shot, badge, is_dark) > 0.05
                    and share(shot, toolbar_band, is_accent) > 0.9
                    and matches(shot, ref, below_toolbar, veiled)
                    and matches(shot, ref, (0, 0, width, y0 - 40), veiled))

        pictures.wait_for("frame, badge and toolbar after the drag", selected)

    shutil.rmtree(workdir, ignore_errors=True)
    print("overlay_capture: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
