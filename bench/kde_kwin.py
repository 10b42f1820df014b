#!/usr/bin/python3
"""The Linux program's capture on KDE Plasma's compositor, at 1920x1080 and
3840x2160: on a headless KWin (the tests' session, tests/desktops/
kde_session.py) with the program's desktop entry installed, so that KWin
admits it to its screenshot service, it

- times `kwpshot --capture` to the overlay on screen (KWin maps the window
  once its first picture is committed; a KWin script reports the moment),
  less the capture's 300 ms delay: the command's hand-over, the screen copy
  through KWin's screenshot service and the overlay's first paint; in turns
  with a raw ScreenShot2 copy (bench/kde/kwin_bench: the call and every byte
  read from the pipe into a plain buffer), and sets the two side by side
  (target: at most 1.5 times the raw copy's);
- the program's resident memory idle before the first capture and idle after
  the last, in screen bitmaps (width x height x 4 bytes; target: at most 2
  more), and what of it is Mesa's OpenGL driver (none: KWin draws the
  windows' frames, so Qt's Wayland platform loads no EGL to draw its own);
- runs bench/kde/kwin_bench in the same session: the raw copy and the
  program's screen copy through KWin's service, in turns.

Each figure is the median of its runs, in milliseconds. The machine's other
work moves KWin's own time a lot; measured in turns, both sides see the same.
Run it through scripts/wayland-session.sh:

    scripts/wayland-session.sh --writable build-release/kde-bench /usr/bin/python3 bench/kde_kwin.py \\
        --program build-release/kwpshot --bench build-release/bench/kde/kwin_bench \\
        --helpers build-wayland --out build-release/kde-bench
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktops"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from kde_session import DESKTOP_ENTRY, SCREENSHOT_INTERFACE, KdeSession, install_entry, program_entry  # noqa: E402
from program_facts import OVERLAY, SAVE_DIALOG, ini_bytes  # noqa: E402
from xdesktop import wait_until  # noqa: E402
sys.path.insert(0, HERE)
from wayland_sway import graphics_driver_mib, resident_mib  # noqa: E402

CAPTURE_DELAY_MS = 300
SIZES = [(1920, 1080), (3840, 2160)]
SOURCE_ENTRY = os.path.join(HERE, "..", "packaging", "linux", "org.example.kwpshot.desktop")


def idle_resident_mib(pid):
    """The resident set once the program has been idle a while (it trims its
    heap when the overlay hides, once its loop is idle again)."""
    time.sleep(1.5)
    return resident_mib(pid)


def raw_copy(desktop, bench):
    result = subprocess.run([bench, "1", "raw"], env=desktop.env(), capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, f"kwin_bench: {result.stderr.strip()[-300:]}"
    return float(result.stdout.split("raw ScreenShot2 copy")[1].split("ms")[0])


def time_capture_and_raw(desktop, program, bench, runs):
    """(median of the captures, median of the raw copies), in turns."""
    times, raws = [], []
    for _ in range(runs):
        seen = len(desktop.windows_added())
        start = time.time()
        subprocess.run([program, "--capture"], env=desktop.env(), check=True, timeout=30)
        shown = wait_until(lambda: [t for title, t in desktop.windows_added()[seen:] if title == "Form5"], 30,
                           "the overlay")[0]
        times.append((shown - start) * 1000 - CAPTURE_DELAY_MS)
        # Two clicks end the selection; the save dialog is cancelled.
        wait_until(lambda: desktop.windows(OVERLAY), 10, "the overlay")
        desktop.click_at(10, 10)
        desktop.click_at(20, 20)
        dialog = wait_until(lambda: desktop.windows(SAVE_DIALOG), 30, "the save dialog")[0]
        desktop.focus(dialog)
        desktop.key("Escape")
        wait_until(lambda: not desktop.windows(SAVE_DIALOG) and not desktop.windows(OVERLAY), 10,
                   "the dialog and overlay to close")
        time.sleep(0.3)
        raws.append(raw_copy(desktop, bench))
    return statistics.median(times), statistics.median(raws)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bench", required=True, help="bench/kde/kwin_bench")
    parser.add_argument("--helpers", required=True, help="the tests' helpers (fake_input, kwin_screenshot)")
    parser.add_argument("--out", default="kde-bench")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    bench = os.path.realpath(args.bench)
    os.makedirs(args.out, exist_ok=True)
    rows = []
    for width, height in SIZES:
        work = tempfile.mkdtemp(prefix="kwpshot-bench-")
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "kwpshot.ini"), "wb") as f:
            f.write(ini_bytes(hidden=b"1"))
        # KWin admits the benchmark as it admits the program.
        install_entry(home, "kwpshot-kwin-bench.desktop",
                      DESKTOP_ENTRY.format(name="kwin_bench", exec=bench, interface=SCREENSHOT_INTERFACE))
        log = os.path.join(args.out, f"{width}x{height}")
        os.makedirs(log, exist_ok=True)
        env = {"HOME": home, "LANG": "C.UTF-8", "ASAN_OPTIONS": "detect_leaks=0"}
        with KdeSession(work, log, home, os.path.abspath(args.helpers), session_env=env, size=(width, height),
                        tray=False, program_entry_text=program_entry(program, SOURCE_ENTRY)) as desktop:
            desktop.watch_windows()
            first = desktop.start([program], "kwpshot.log", env=desktop.env(KWPSHOT_DEBUG="1"))
            wait_until(lambda: os.path.exists(os.path.join(desktop.runtime, "kwpshot_zmrt-"
                                                           + desktop.wayland_display + ".sock"))
                       or not first.running(), 30, "the program")
            before = idle_resident_mib(first.pid)
            capture, raw = time_capture_and_raw(desktop, program, bench, args.runs)
            after = idle_resident_mib(first.pid)
            driver = graphics_driver_mib(first.pid)
            bitmap_mib = width * height * 4 / (1 << 20)
            chosen = [line for line in first.output().splitlines() if line.startswith("kwpshot: screen copy: ")]
            first.close()
            rows.append((f"{width}x{height}", capture, raw))
            result = subprocess.run([bench, str(args.runs)], env=desktop.env(), capture_output=True, text=True,
                                    timeout=600)
            print(f"{width}x{height}: {chosen[0] if chosen else '(no screen copy named)'}", flush=True)
            print(f"  `kwpshot --capture` to the overlay on screen, less {CAPTURE_DELAY_MS} ms {capture:8.2f} ms; "
                  f"raw ScreenShot2 copy {raw:8.2f} ms (in turns)", flush=True)
            print(f"  resident memory idle: {before:.1f} MiB before the first capture, {after:.1f} MiB after the "
                  f"last: {(after - before) / bitmap_mib:+.2f} screen bitmaps ({bitmap_mib:.1f} MiB each), of which "
                  f"{driver:.1f} MiB Mesa's OpenGL driver (target at most +2)", flush=True)
            print("  " + (result.stdout.strip() or f"kwin_bench ended with {result.returncode}: "
                                                   f"{result.stderr.strip()[-300:]}"), flush=True)
    print(f"\n{'':10} {'--capture to overlay, less 300 ms':>36} {'raw ScreenShot2 copy':>22} {'ratio':>7}  target")
    for size, capture, raw in rows:
        print(f"{size:10} {capture:33.1f} ms {raw:19.1f} ms {capture / raw:7.2f}  <= 1.5")


if __name__ == "__main__":
    main()
