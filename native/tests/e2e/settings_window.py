#!/usr/bin/env python3
"""End to end: the settings window as WebKitGTK shows it. pictorn starts without
arguments, so its settings window opens; then
- Win+A (xdotool's super+a) recorded for Capture Region lands in config.json in
  the form the grammar stores ("Win+A"; the page sends "Command+A");
- the format and quality drop-downs show their text clearly against their box;
- Reset to Defaults asks in a dialog of the settings window that carries its
  title; Escape answers Cancel and changes nothing, Return answers OK, after which
  the page's alert comes in the same kind of dialog and the defaults are stored;
  behind that alert the window already shows them (the save mode chosen before
  the reset is back at "Ask where to save").

    settings_window.py <pictorn executable>

Runs on the display in DISPLAY (ctest's e2e suite runs under with-xvfb --wm).
The controls are found on screenshots by their colours, the page's own layout
being the reference: toggles are yellow tracks in the right-hand column, the
recorder sits left of its toggle, the selects are right-aligned above the red
"Reset to Defaults" button.
"""
import collections
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
from pictorn_e2e import (DEADLINE_S, Pictorn, WindowShot, executable, near, run, visible_window, wait_for,
                         window_property)

TITLE = "pictorn — Settings"
TITLE_PATTERN = f"^{TITLE}$"
ACCENT = (0xFF, 0xD4, 0x00)
APP_BACKGROUND = (0x11, 0x11, 0x11)
PANEL = (0x1B, 0x1B, 0x1B)
DANGER_TEXT = (0xF8, 0x71, 0x71)
MIN_CONTRAST = 4.5  # the usual floor for body text


def toggles(shot):
    """(left edge, middle row) of every toggle track in the right-hand column, top down."""
    rows = []
    for y in range(shot.height):
        xs = [x for x in range(shot.width * 3 // 4, shot.width) if near(shot.pixel(x, y), ACCENT, 30)]
        if xs:
            rows.append((y, min(xs)))
    found, start = [], None
    for i, (y, _) in enumerate(rows):
        if start is None:
            start = i
        if i + 1 == len(rows) or rows[i + 1][0] != y + 1:
            if y - rows[start][0] >= 10:
                middle = (rows[start][0] + y) // 2
                found.append((dict(rows)[middle], middle))
            start = None
    return found


def region_recorder(shot):
    """A point inside the first recorder box (Capture Region's), or None: the
    first toggle with something other than the panel left of it."""
    for left, middle in toggles(shot):
        if not plain(shot.pixel(left - 30, middle)):
            return left - 30, middle
    return None


def danger_text_box(shot):
    """The bounding box of the red text of "Reset to Defaults", or None."""
    xs, ys = [], []
    for y in range(0, shot.height, 1):
        for x in range(shot.width // 2, shot.width):
            c = shot.pixel(x, y)
            if near(c, DANGER_TEXT, 45) and c[0] > c[1] + 80:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if len(xs) > 20 else None


def plain(c):
    return near(c, APP_BACKGROUND, 4) or near(c, PANEL, 4)


def select_boxes(shot, danger):
    """The boxes of the two selects (quality, then format), found by going up the
    column just inside their right edge from above the red button."""
    # The selects end where the group's padding (16 px) and border (1 px) begin,
    # and the button ends at the same line as the group (12 px padding, 1 px border).
    x = danger[2] + 13 - 17 - 5
    runs, end = [], None
    for y in range(danger[1] - 10, 0, -1):
        if not plain(shot.pixel(x, y)):
            end = end if end is not None else y
        elif end is not None:
            if 16 <= end - y <= 45:
                runs.append((y + 1, end))
            end = None
        if len(runs) == 2:
            break
    boxes = []
    for top, bottom in runs:
        middle = (top + bottom) // 2
        left = x
        while left > 0 and not plain(shot.pixel(left - 1, middle)):
            left -= 1
        right = x
        while right + 1 < shot.width and not plain(shot.pixel(right + 1, middle)):
            right += 1
        boxes.append((left, top, right, bottom))
    return boxes


SAVE_MODE_CARDS_HEIGHT = 140  # both cards, from the bottom edge of the second up


def save_mode_cards(shot, boxes):
    """The bottom edge of the card "Automatically save to preferred folder": up the
    column of the radio buttons from the format select, the first thing that is
    not plain (the folder box between them is indented past that column)."""
    x = 57
    for y in range(boxes[1][1] - 1, 0, -1):
        if not plain(shot.pixel(x, y)):
            return y
    raise AssertionError("no save mode card above the format select")


def left_strip(shot, bottom):
    """The left part of the two save mode cards ending at row `bottom`: the radio
    buttons, which a dialog centred on the window leaves uncovered."""
    return [shot.pixel(x, y) for y in range(bottom - SAVE_MODE_CARDS_HEIGHT, bottom + 1) for x in range(20, 130)]


def same_pixels(a, b):
    return pixel_share(a, b) > 0.995


def pixel_share(a, b):
    return sum(1 for p, q in zip(a, b) if near(p, q, 8)) / len(a)


def luminance(c):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def text_contrast(shot, box):
    """Contrast ratio between a box's most common colour and the colour farthest
    from it, over the left part of the box where the text is (the arrow stays out)."""
    left, top, right, bottom = box
    text_right = left + (right - left) * 3 // 5
    pixels = [shot.pixel(x, y) for y in range(top + 3, bottom - 2) for x in range(left + 3, text_right)]
    background = collections.Counter(pixels).most_common(1)[0][0]
    lb = luminance(background)
    lt = max((luminance(c) for c in pixels), key=lambda l: abs(l - lb))
    return (max(lb, lt) + 0.05) / (min(lb, lt) + 0.05), background


def stored_config(home):
    try:
        with open(os.path.join(home, ".config", "pictorn-app", "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def stored_region_key(home):
    config = stored_config(home)
    return config["hotkeys"]["captureRegion"]["key"] if config else None


def dialog_of(window):
    """A visible window that is transient for `window`, or None."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    for candidate in result.stdout.split():
        hint = window_property(candidate, "WM_TRANSIENT_FOR")
        if hint and int(hint.split("#")[-1].strip(), 16) == int(window):
            return candidate
    return None


def window_name(window):
    return run("xdotool", "getwindowname", window, text=True).stdout.rstrip("\n")


def click(window, point):
    run("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]), "click", "1")


def answer_dialog(settings, key):
    """Waits for a dialog of the settings window, checks its title, answers it with
    `key` and waits until it is gone."""
    dialog = wait_for("a dialog window of the settings window", lambda: dialog_of(settings))
    name = window_name(dialog)
    if name != TITLE:
        raise AssertionError(f"the dialog is titled {name!r}, not {TITLE!r}")
    # A key that comes before the dialog has the focus goes elsewhere; it is sent
    # again only while this same dialog is still up a while later.
    deadline = time.monotonic() + DEADLINE_S
    while dialog_of(settings) == dialog:
        if time.monotonic() > deadline:
            raise AssertionError("the dialog did not close")
        run("xdotool", "windowactivate", "--sync", dialog)
        run("xdotool", "key", "--clearmodifiers", key)
        gone = time.monotonic() + 2
        while dialog_of(settings) == dialog and time.monotonic() < gone:
            time.sleep(0.05)
    wait_for("the dialog closed", lambda: dialog_of(settings) != dialog)


def recording_shown(picture, recorder):
    """Whether the recorder box around `recorder` has its yellow recording border."""
    x, y = recorder
    return any(near(picture.pixel(px, py), ACCENT, 12) for py in range(y - 16, y + 17) for px in range(x - 150, x + 15))


def settled_recorder(settings, shot, workdir):
    """Capture Region's recorder once the page has stopped moving it (the banner
    of shortcuts that are in use comes in above it when the status arrives)."""
    last = [None]

    def same_twice():
        found = region_recorder(shot(settings))
        stable, last[0] = found is not None and found == last[0], found
        if not stable:
            time.sleep(0.5)
        return found if stable else None

    return wait_for("Capture Region's recorder drawn", same_twice, lambda: f"pictures in {workdir}")


def record_windows_key(settings, shot, home, workdir):
    """Starts a recording, sends super+a once the window has the keyboard and the
    box shows the recording, and waits for the stored key. On a busy machine keys
    can reach the window before the window manager has given it the focus, so a
    recording that stored nothing is tried again, a few times."""
    for _ in range(3):
        recorder = settled_recorder(settings, shot, workdir)
        click(settings, recorder)
        wait_for("the recorder recording", lambda: recording_shown(shot(settings), recorder))
        wait_for("the settings window focused",
                 lambda: run("xdotool", "getwindowfocus", text=True).stdout.strip() == settings)
        run("xdotool", "key", "super+a")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if stored_region_key(home) == "Win+A":
                return
            time.sleep(0.2)
    raise AssertionError(f"Win+A was not stored for Capture Region: stored {stored_region_key(home)!r}")


@contextlib.contextmanager
def settings_shown(exe, workdir, home):
    """pictorn started with its settings window shown and active: gives the
    program, the window and shot(window), which numbers the pictures it takes."""
    shots = iter(range(1, 1000))

    def shot(window):
        return WindowShot(window, os.path.join(workdir, f"{next(shots)}-settings.png"))

    with Pictorn(exe, [], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
        settings = wait_for("the settings window", lambda: visible_window(TITLE_PATTERN))
        run("xdotool", "windowactivate", "--sync", settings)
        yield program, settings, shot


def main():
    exe = executable(__doc__, "settings_window")
    workdir = tempfile.mkdtemp(prefix="pictorn-e2e-")
    home = os.path.join(workdir, "home")
    with settings_shown(exe, workdir, home) as (pictorn, settings, shot):

        # The Windows key in a recording.
        record_windows_key(settings, shot, home, workdir)

        # The drop-downs, at the bottom of the page.
        run("xdotool", "mousemove", "--window", settings, "200", "300")
        for _ in range(20):
            run("xdotool", "click", "5")

        def bottom_drawn():
            picture = shot(settings)
            danger = danger_text_box(picture)
            boxes = select_boxes(picture, danger) if danger else []
            return (picture, danger, boxes) if len(boxes) == 2 else None

        picture, danger, boxes = wait_for("the selects and Reset to Defaults drawn", bottom_drawn,
                                          lambda: f"pictures in {workdir}")
        for name, box in zip(("quality", "format"), boxes):
            contrast, background = text_contrast(picture, box)
            if contrast < MIN_CONTRAST:
                raise AssertionError(f"the {name} drop-down's text has a contrast of {contrast:.2f} on {background} "
                                     f"(box {box} in {picture.path})")

        # The save mode away from its default, with a picture of the cards as the default draws them.
        button = ((danger[0] + danger[2]) // 2, (danger[1] + danger[3]) // 2)
        cards = save_mode_cards(picture, boxes)
        run("xdotool", "mousemove", "--window", settings, str(button[0]), str(button[1]))
        time.sleep(0.5)
        reference = shot(settings)
        as_default = left_strip(reference, cards)
        click(settings, (57, cards - 20))
        wait_for("the save mode stored",
                 lambda: (stored_config(home) or {}).get("save", {}).get("saveMode") == "desktop")
        run("xdotool", "mousemove", "--window", settings, str(button[0]), str(button[1]))
        wait_for("the other save mode drawn", lambda: not same_pixels(left_strip(shot(settings), cards), as_default))

        # Reset to Defaults: its confirmation and its alert, titled as the window.
        click(settings, button)
        answer_dialog(settings, "Escape")
        if stored_region_key(home) != "Win+A":
            raise AssertionError("Cancel reset the settings")
        click(settings, button)
        answer_dialog(settings, "Return")
        wait_for("the alert", lambda: dialog_of(settings))
        # The banner of keys in use may have come in above and moved the page down.
        behind = shot(settings)
        moved = danger_text_box(behind)[1] - danger_text_box(reference)[1]
        if not same_pixels(left_strip(behind, cards + moved), as_default):
            share = pixel_share(left_strip(behind, cards + moved), as_default)
            raise AssertionError(f"behind the alert the page still shows the old save mode: {share:.0%} of the "
                                 f"cards as the default draws them ({behind.path})")
        answer_dialog(settings, "Return")  # "Settings restored to defaults."
        wait_for("the defaults stored", lambda: stored_region_key(home) == "PrintScreen",
                 lambda: f"stored {stored_region_key(home)!r}")
        pictorn.check_running()
    print("settings window: Win+A recorded, drop-downs readable, dialogs titled, defaults shown behind the alert")


if __name__ == "__main__":
    main()
