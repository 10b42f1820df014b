#!/usr/bin/env python3
"""The Windows program's output path under Wine, measured on the real program
as a person uses it: a virtual screen with openbox, the program hidden in
Wine's tray, the hotkey, two clicks on opposite corners, the save dialog
answered with Return.

    save_bench.py --exe build-win32/kwpshot.exe [--sizes 1920x1080,3840x2160] [--runs 5]

Per screen size it prints the time from the Return key reaching the X server
to the full-screen JPEG in place under its name (median of --runs, after a
first save that types the path), interleaved with runs of a
`cjpeg -dct float -baseline -quality 50` process on the same pixels (read from
the screen as a PPM), their ratio, and whether the program's JPEG is byte for
byte cjpeg's. Wine's figures are not Windows figures: its file, GDI and
message calls go through wineserver and X.

Needs what scripts/install-deps.sh installs for the Wine suite.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
from desktop import Desktop, wait_for  # noqa: E402
import save_bench as x11_bench  # noqa: E402  (X input, the folder watch, the screen picture)


def save_seconds(desktop, keys, watch, target, first):
    """One full-screen capture saved to `target`: the seconds from Return to
    the JPEG in place."""
    # Wine hears hotkeys only while one of its windows has the X focus.
    desktop.activate(desktop.wait_window("Wine System Tray"))
    desktop.key("ctrl+q")
    desktop.wait_window("Form5")
    desktop.click(0, 0)
    desktop.move(desktop.width // 2, desktop.height // 2)
    desktop.click(desktop.width - 1, desktop.height - 1)
    dialog = desktop.wait_window("Save As")
    desktop.activate(dialog)
    if first:
        desktop.key("ctrl+a", "BackSpace")
        desktop.type(desktop.windows_path(target))
    if os.path.exists(target):
        os.remove(target)  # the JPEG to wait for is the new one
    time.sleep(0.3)  # the dialog idle, as when a person reaches for Return
    start = time.perf_counter()
    keys.key("Return")
    done = watch.wait_for_jpeg(target)
    desktop.wait_gone("Save As")
    desktop.wait_gone("Form5")
    return done - start


def measure(exe, width, height, runs):
    label = "%dx%d" % (width, height)
    desktop = Desktop(width, height)
    try:
        picture = os.path.join(desktop.root, "picture.ppm")
        x11_bench.screen_picture_ppm(picture, width, height)
        desktop.set_background(picture)
        ini = os.path.join(desktop.prefix, "drive_c", "windows", "kwpshot.ini")
        with open(ini, "wb") as f:
            f.write(x11_bench.ini_bytes())  # quality 50, Ctrl+Q, hidden at start
        program = desktop.start_program(exe)
        wait_for("the tray icon", lambda: desktop.window("Wine System Tray"))
        time.sleep(2)
        # The pixels the program saves: the screen as it is (the region
        # leaves out the last column and row), as cjpeg's input.
        region = os.path.join(desktop.root, "region.ppm")
        desktop._run(["convert", "x:root", "-crop", "%dx%d+0+0" % (width - 1, height - 1), "+repage", "-depth", "8",
                      "ppm:" + region], timeout=120)
        reference = os.path.join(desktop.root, "cjpeg.jpg")
        out = os.path.join(desktop.root, "out")
        os.makedirs(out)
        target = os.path.join(out, "shot.jpg")
        keys = x11_bench.XInput(desktop.env["DISPLAY"])
        watch = x11_bench.FolderWatch(out)
        try:
            first = save_seconds(desktop, keys, watch, target, first=True)
            saves, cjpegs = [], []
            for _ in range(runs):
                cjpegs.append(x11_bench.cjpeg_seconds(region, reference))
                saves.append(save_seconds(desktop, keys, watch, target, first=False))
        finally:
            watch.close()
            keys.close()
        with open(target, "rb") as a, open(reference, "rb") as b:
            identical = a.read() == b.read()
        save, cj = statistics.median(saves), statistics.median(cjpegs)
        print("%s  Return -> JPEG in place %7.1f ms (median of %d; first %.1f) | cjpeg process %6.1f ms | ratio %.2f"
              % (label, save * 1000, runs, first * 1000, cj * 1000, save / cj))
        print("%s  JPEG byte-identical to cjpeg's: %s" % (label, "yes" if identical else "NO"))
        sys.stdout.flush()
        running = program.poll() is None
        if not running:
            print("%s  the program ended with %s" % (label, program.returncode))
        return 0 if identical and running else 1
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    status = 0
    for size in args.sizes.split(","):
        w, h = (int(v) for v in size.split("x"))
        status |= measure(os.path.abspath(args.exe), w, h, args.runs)
    return status


if __name__ == "__main__":
    sys.exit(main())
