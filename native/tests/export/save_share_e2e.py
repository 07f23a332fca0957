#!/usr/bin/env python3
"""End to end: the overlay's selection saved automatically (Ctrl+S in desktop mode),
through the Save As dialog (ask mode: the dialog shows above the overlay and
writes the typed name), and copied to the clipboard (Ctrl+C, read back as
image/png with xclip).

    save_share_e2e.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from pictorn_e2e import OVERLAY_TITLE, Pictorn, drag, executable, run, visible_window, wait_for, write_config

SELECTION = (300, 200, 700, 450)


def image_size(path):
    out = run("identify", "-format", "%m %w %h", path, text=True).stdout.split()
    return out[0], int(out[1]), int(out[2])

class Session:
    """One program run with --capture and a selection drawn."""

    def __init__(self, exe, workdir, name, save_mode, folder):
        home = os.path.join(workdir, name)
        write_config(home, saveMode=save_mode, desktopFolder=folder)
        self.program = Pictorn(exe, ["--capture"], home, os.path.join(workdir, name + ".log"), workdir)
        try:
            wait_for("overlay shown", lambda: visible_window(OVERLAY_TITLE))
            time.sleep(0.5)  # the page takes the frozen screen in
            drag(*SELECTION)
            time.sleep(0.3)
        except BaseException:
            self.program.stop()
            raise

    def keys(self, *keys):
        run("xdotool", "key", *keys)

    def close(self):
        self.program.stop()


def main():
    exe = executable(__doc__, "save_share_e2e")
    workdir = tempfile.mkdtemp(prefix="pictorn-save-e2e-")
    width, height = SELECTION[2] - SELECTION[0], SELECTION[3] - SELECTION[1]

    # Desktop mode: Ctrl+S writes pictorn_<stamp>.png into the preferred folder.
    shots = os.path.join(workdir, "shots")
    session = Session(exe, workdir, "desktop", "desktop", shots)
    try:
        session.keys("ctrl+s")
        saved = wait_for("automatic save", lambda: glob.glob(os.path.join(shots, "pictorn_*.png")))
        wait_for("file complete", lambda: os.path.getsize(saved[0]) > 0 and image_size(saved[0]))
        assert image_size(saved[0]) == ("PNG", width, height), image_size(saved[0])
    finally:
        session.close()

    # Clipboard: Ctrl+C offers the selection as image/png while the program runs.
    session = Session(exe, workdir, "clipboard", "desktop", shots)
    try:
        session.keys("ctrl+c")
        copied = os.path.join(workdir, "copied.png")

        def clipboard_png():
            result = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                    capture_output=True, timeout=10)
            if result.returncode != 0 or not result.stdout.startswith(b"\x89PNG"):
                return None
            with open(copied, "wb") as f:
                f.write(result.stdout)
            return copied

        wait_for("image on the clipboard", clipboard_png)
        assert image_size(copied) == ("PNG", width, height), image_size(copied)
    finally:
        session.close()

    # Ask mode: the Save As dialog comes up above the overlay; the typed name is written.
    asked = os.path.join(workdir, "asked")
    os.makedirs(asked)
    target = os.path.join(asked, "chosen.jpg")
    session = Session(exe, workdir, "ask", "ask", asked)
    try:
        session.keys("ctrl+s")
        dialog = wait_for("Save As dialog", lambda: visible_window("^pictorn \u2014 Save Screenshot$"))
        time.sleep(0.5)
        # Seen, not hidden under the overlay's dark frozen screen: its middle is light.
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", dialog, text=True).stdout.split())
        cx = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
        cy = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        screen = os.path.join(workdir, "dialog.png")
        run("import", "-window", "root", screen)
        mean = run("convert", screen, "-crop", f"40x40+{cx - 20}+{cy - 20}", "-colorspace", "gray",
                   "-format", "%[fx:mean]", "info:", text=True).stdout
        assert float(mean) > 0.6, f"dialog not visible (mean {mean}) at {cx},{cy}"
        run("xdotool", "windowactivate", "--sync", dialog)
        session.keys("ctrl+a")
        run("xdotool", "type", "--delay", "20", target)
        session.keys("Return")
        wait_for("file chosen in the dialog", lambda: os.path.exists(target) and os.path.getsize(target) > 0)
        wait_for("file complete", lambda: image_size(target))
        assert image_size(target) == ("JPEG", width, height), image_size(target)
    finally:
        session.close()

    shutil.rmtree(workdir, ignore_errors=True)
    print("save_share_e2e: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
