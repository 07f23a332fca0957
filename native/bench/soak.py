#!/usr/bin/env python3
"""Soak benchmark: the resident memory of pictorn and of its web-view processes
over many captures. pictorn runs in the tray (--silent) in a private home;
each round presses Ctrl+Win+S, waits for the overlay and closes it with Escape.
Prints RSS and PSS of every process at the start, after the warm-up and at the
end, and the growth per capture after the warm-up next to its target.

    soak.py [--captures N] [--warm-up N] [pictorn executable]

It runs itself on a private virtual display (with-xvfb --wm), never on the
desktop's; without an executable it takes native/build/linux/pictorn. A
benchmark, not a test: the exit status tells only whether the rounds could run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(NATIVE, "tests", "e2e"))
sys.path.insert(0, HERE)
from pictorn_bench import OverlayDriver, descendants, tree_memory  # noqa: E402
from pictorn_e2e import Pictorn, run, wait_for  # noqa: E402

TARGET_MIB_PER_CAPTURE = 0.1
ESCAPE_GRACE_S = 1.0  # still open by then: a click and Escape again
SETTLE_S = 2.0  # before a reading, so that freed memory can be given back
POLL_S = 0.02
MEASURES = ("RSS", "PSS")  # the order of tree_memory's pairs
NOISE = ("dbus-daemon", "SpiRegistry daemon", "X connection to", "Activating service", "Successfully activated")


def reading(root_pid):
    """{(name, pid): {measure: MiB}} of pictorn and its descendants, once settled."""
    time.sleep(SETTLE_S)
    return {key: dict(zip(MEASURES, memory)) for key, memory in tree_memory(root_pid).items()}


class Rounds(OverlayDriver):
    def __init__(self, program):
        super().__init__(program, ("ctrl+super+s",), POLL_S)

    def capture(self, first=False):
        self.open(first)
        self.close_with_escape(ESCAPE_GRACE_S)


def label(name, pid):
    return f"{name}[{pid}]" if name != "pictorn" else "pictorn"


def report(points, captures, warm_up):
    """Per process and measure: MiB at the three points and the growth per capture
    after the warm-up. The verdict takes RSS: PSS also moves when any other
    process that maps the same libraries starts or ends."""
    start, warm, end = points
    keys = sorted(set(start) | set(warm) | set(end), key=lambda k: (k[0] != "pictorn", k[0], k[1]))
    print(f"{'process':<28}{'MiB':<8}{'start':>8}{f'@{warm_up}':>8}{f'@{captures}':>8}"
          f"   growth per capture after {warm_up} (target < {TARGET_MIB_PER_CAPTURE} MiB)")
    worst = 0.0
    for key in keys:
        name = label(*key)
        for measure in MEASURES:
            row = f"{name:<28}{measure:<8}"
            for point in points:
                row += f"{point[key][measure]:>8.1f}" if key in point else f"{'-':>8}"
            if key in warm and key in end:
                growth = (end[key][measure] - warm[key][measure]) / (captures - warm_up)
                row += f"   {growth:+.3f} MiB"
                if measure == "PSS":
                    row += "  (moves with other processes; not judged)"
                else:
                    worst = max(worst, growth)
                    row += "  ok" if growth < TARGET_MIB_PER_CAPTURE else "  OVER"
            else:
                row += "   - (not alive at both points)"
            print(row)
            name = ""
    print(f"soak: largest growth after warm-up {worst:.3f} MiB per capture per process "
          f"(RSS; target < {TARGET_MIB_PER_CAPTURE})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--captures", type=int, default=300)
    parser.add_argument("--warm-up", type=int, default=50)
    parser.add_argument("--on-this-display", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("program", nargs="?", default=os.path.join(NATIVE, "build", "linux", "pictorn"))
    options = parser.parse_args()
    if options.captures <= options.warm_up:
        parser.error("--captures must be larger than --warm-up")
    exe = os.path.abspath(options.program)
    if not os.access(exe, os.X_OK):
        parser.error(f"no pictorn executable at {exe}")
    if not options.on_this_display:
        helper = os.path.join(NATIVE, "tests", "support", "with-xvfb")
        command = [helper, "--wm", sys.executable, os.path.abspath(__file__), "--on-this-display",
                   "--captures", str(options.captures), "--warm-up", str(options.warm_up), exe]
        # The session bus and the accessibility registry chatter on both outputs.
        inner = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in inner.stdout:
            if not line.startswith(NOISE):
                sys.stdout.write(line)
                sys.stdout.flush()
        return inner.wait()

    workdir = tempfile.mkdtemp(prefix="pictorn-soak-")
    home = os.path.join(workdir, "home")
    os.makedirs(os.path.join(home, ".config"))
    run("xsetroot", "-solid", "#5080b0")
    began = time.monotonic()
    try:
        with Pictorn(exe, ["--silent"], home, os.path.join(workdir, "pictorn.log"), workdir) as program:
            pid = program.process.pid
            rounds = Rounds(program)
            # The pages and their web processes come up right after the tray.
            wait_for("web processes started",
                     lambda: any(name.startswith("WebKitWebProcess") for name in descendants(pid).values()))
            start = reading(pid)
            rounds.capture(first=True)
            for done in range(2, options.captures + 1):
                rounds.capture()
                if done == options.warm_up:
                    warm = reading(pid)
            end = reading(pid)
    except AssertionError as error:
        print(f"soak: {error} (log in {workdir})", file=sys.stderr)
        return 1
    shutil.rmtree(workdir, ignore_errors=True)

    print(f"soak: {options.captures} captures, each closed with Escape, in {time.monotonic() - began:.0f} s"
          + (f" ({rounds.clicked_closes} not closed {ESCAPE_GRACE_S:.0f} s after Escape: clicked, pressed again)"
             if rounds.clicked_closes else ""))
    report((start, warm, end), options.captures, options.warm_up)
    return 0


if __name__ == "__main__":
    sys.exit(main())
