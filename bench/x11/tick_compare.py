#!/usr/bin/env python3
"""The capture tick (the screen copied and the overlay shown and painted) of
this build next to a reference build's, in one run:

    tick_compare.py --bench build-release/bench/x11/x11_bench \\
                    --reference REF/build-release/bench/x11/x11_bench [--runs 5] [--screens 1920x1080x24,...]

The two x11_bench programs run in turn, --runs times each per screen (each
first in every other round), each on an Xvfb of its own. Printed per screen: the median tick of each, and their
ratio (target <= 1: not slower than the reference). The build's own tick is
compared within the build for a later capture, whose last region stays on
the clipboard (so the copy goes into other memory), against the tick that
reuses the last memory, where the build reports the two (measured in turns). A reference is any earlier commit built the same way,
for example:

    git worktree add /tmp/reference <commit>
    cmake -S /tmp/reference -B /tmp/reference/build-release -DCMAKE_BUILD_TYPE=Release -DKWPSHOT_QT=ON
    cmake --build /tmp/reference/build-release -j2 --target x11_bench
"""
import argparse
import re
import statistics
import subprocess
import sys

TICK = re.compile(r"^(\d+x\d+)\s+tick \(grab \+ show \+ paint\)\s+([\d.]+) ms")
LATER = re.compile(r"^(\d+x\d+)\s+in turns.*tick reusing the last memory\s+([\d.]+) ms .*later capture\)\s+([\d.]+) ms")


def ticks(bench, screen):
    """(tick, (reused, later) or None) in ms from one x11_bench run: the
    tick, and where the build prints them, the ticks measured in turns that
    reuse the last memory and that of a later capture."""
    out = subprocess.run([bench, screen], capture_output=True, text=True, timeout=600).stdout
    tick = later = None
    for line in out.splitlines():
        if m := TICK.match(line):
            tick = float(m.group(2))
        elif m := LATER.match(line):
            later = float(m.group(2)), float(m.group(3))
    if tick is None:
        raise RuntimeError("%s %s printed no tick:\n%s" % (bench, screen, out))
    return tick, later


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--screens", default="1920x1080x24,3840x2160x24")
    args = parser.parse_args()
    for screen in args.screens.split(","):
        own, own_after, ref = [], [], []
        for run in range(args.runs):
            # Each goes first in every other round.
            for which in ((args.bench, args.reference) if run % 2 == 0 else (args.reference, args.bench)):
                tick, later = ticks(which, screen)
                if which == args.reference:
                    ref.append(tick)
                    continue
                own.append(tick)
                if later is not None:
                    own_after.append(later[1] / later[0])
        label = screen.rsplit("x", 1)[0]
        r = statistics.median(ref)
        print(f"{label}  tick: reference {r:6.2f} ms | this build {statistics.median(own):6.2f} ms "
              f"= {statistics.median(own) / r:.2f}x (target <= 1)")
        if own_after:
            print(f"{label}  tick of a later capture (the last region on the clipboard) / the tick reusing the last "
                  f"memory, measured in turns in this build: {statistics.median(own_after):.2f}x (target <= 1)")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
