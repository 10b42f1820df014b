#!/usr/bin/python3
"""The Linux program's capture on a real Wayland compositor, at 1920x1080 and
3840x2160: on a headless sway with the screenshot portal (the tests' desktop,
tests/wayland/wldesktop.py) it

- times `kwpshot --capture` to the overlay on screen (sway maps the window
  once its first picture is committed), less the capture's 300 ms delay: the
  command's hand-over, the screen copy (sway's screen copy protocol) and the
  overlay's first paint; in turns with grim's raw copy of the screen
  (`grim -t ppm`, to /dev/null), and sets the two side by side (target: at
  most 1.5 times grim's);
- the same through the portal (KWPSHOT_SCREEN_COPY=portal), fewer runs;
- the program's resident memory idle before the first capture, after it
  and after the last, in screen bitmaps (width x height x 4 bytes; target:
  at most 2 more), with the share of Mesa's driver that Qt's Wayland
  platform loads with the first window it makes;
- runs the in-process benchmark (bench/wayland: the screen copies, capture
  tick, pointer move with its repaint) inside the same session, when given.

Each figure is the median of its runs, in milliseconds. Run it through
scripts/wayland-session.sh (an unprivileged user, a /tmp of its own):

    scripts/wayland-session.sh --writable build-release/wayland-bench /usr/bin/python3 bench/wayland_sway.py \\
        --program build-release/kwpshot --bench build-release/bench/wayland/wayland_bench \\
        --helpers build-wayland --out build-release/wayland-bench
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wayland"))
from wldesktop import WaylandDesktop, wait_until  # noqa: E402

CAPTURE_DELAY_MS = 300
SIZES = [(1920, 1080), (3840, 2160)]


class WindowEvents:
    """sway's window events, each stamped with the time it arrived."""

    def __init__(self, desktop):
        self.events = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(["swaymsg", "-r", "-m", "-t", "subscribe", '["window"]'],
                                        env=desktop.env(), stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        decoder, buffer = json.JSONDecoder(), ""
        for line in self.process.stdout:
            buffer += line
            try:
                event, end = decoder.raw_decode(buffer.lstrip())
            except ValueError:
                continue
            buffer = buffer.lstrip()[end:]
            with self.lock:
                self.events.append((time.monotonic(), event))

    def mapped_since(self, start, title):
        """When the window first showed after `start`: sway's first event
        about it (it is mapped, then named, focused and made full-screen)."""
        with self.lock:
            for stamp, event in self.events:
                if stamp >= start and (event.get("container") or {}).get("name") == title:
                    return stamp
        return None

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def capture_to_overlay(desktop, program, events):
    """One `kwpshot --capture` to the overlay on screen, less the delay; the
    capture is then ended (two clicks, the save dialog cancelled)."""
    start = time.monotonic()
    subprocess.run([program, "--capture"], env=desktop.env(), check=True, timeout=30)
    shown = wait_until(lambda: events.mapped_since(start, "Form5"), 30, "the overlay")
    took = (shown - start) * 1000 - CAPTURE_DELAY_MS
    desktop.click_at(10, 10)
    desktop.click_at(20, 20)
    dialog = wait_until(lambda: desktop.windows("^Save As$"), 15, "the save dialog")[0]
    desktop.focus(dialog)
    desktop.key("Escape")
    wait_until(lambda: not desktop.windows("^Save As$") and not desktop.windows("^Form5$"), 10,
               "the dialog and overlay to close")
    return took


def grim_raw_copy(desktop):
    start = time.monotonic()
    subprocess.run(["grim", "-t", "ppm", "-"], env=desktop.env(), stdout=subprocess.DEVNULL, check=True, timeout=60)
    return (time.monotonic() - start) * 1000


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def graphics_driver_mib(pid):
    """What of the resident memory is Mesa's (its EGL driver and the LLVM it
    brings): Qt's Wayland platform loads it with the first window it makes,
    whatever the window shows."""
    total, counted = 0, False
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if "-" in parts[0] and len(parts) >= 5:
                path = parts[5] if len(parts) > 5 else ""
                counted = "/dri/" in path or "libLLVM" in path or "libgallium" in path
            elif parts[0] == "Rss:" and counted:
                total += int(parts[1])
    return total / 1024


def start_program(desktop, program, log, env=None):
    process = desktop.start([program], log, env=desktop.env(**(env or {})))
    wait_until(lambda: os.path.exists(os.path.join(desktop.runtime, "kwpshot_zmrt-"
                                                   + desktop.wayland_display + ".sock"))
               or not process.running(), 30, "the program")
    time.sleep(1)  # settled: its start-up work done
    return process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--helpers", required=True, help="the folder with the tests' virtual_input")
    parser.add_argument("--bench", help="the in-process benchmark to run in the session")
    parser.add_argument("--out", default="wayland-bench")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--portal-runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.out, exist_ok=True)
    for width, height in SIZES:
        work = tempfile.mkdtemp(prefix="kwpshot-bench-")
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "kwpshot.ini"), "wb") as f:
            f.write(b"[yincang]\r\n\xd2\xfe\xb2\xd8=1\r\n")  # start hidden
        log = os.path.join(args.out, f"{width}x{height}")
        os.makedirs(log, exist_ok=True)
        env = {"HOME": home, "LANG": "C.UTF-8", "ASAN_OPTIONS": "detect_leaks=0", "NO_AT_BRIDGE": "1"}
        with WaylandDesktop(work, log, os.path.abspath(args.helpers), size=(width, height), session_env=env,
                            with_bar=False) as desktop:
            print(f"{width}x{height}:", flush=True)
            bitmap_mib = width * height * 4 / (1 << 20)
            events = WindowEvents(desktop)
            try:
                first = start_program(desktop, program, "kwpshot.log", {"KWPSHOT_DEBUG": "1"})
                idle_before = resident_mib(first.pid)
                ours, grims, idle = [], [], []
                for _ in range(args.runs):  # in turns, so both meet the same load
                    ours.append(capture_to_overlay(desktop, program, events))
                    grims.append(grim_raw_copy(desktop))
                    time.sleep(0.5)  # idle again: the heap trimmed once the loop is idle
                    idle.append(resident_mib(first.pid))
                driver = graphics_driver_mib(first.pid)
                taken = [line for line in first.output().splitlines() if "screen copy" in line]
                first.close()
                ours_ms, grim_ms = statistics.median(ours), statistics.median(grims)
                print(f"  {'; '.join(taken) or 'kwpshot: (no word of its screen copy)'}")
                print(f"  kwpshot --capture to the overlay on screen, less {CAPTURE_DELAY_MS} ms: {ours_ms:.1f} ms; "
                      f"grim -t ppm: {grim_ms:.1f} ms; {ours_ms / grim_ms:.2f}x grim's (target <= 1.5x; "
                      f"medians of {args.runs} in turns)", flush=True)

                def bitmaps(mib):
                    return f"{mib / bitmap_mib:+.2f} bitmaps"
                print(f"  resident memory (bitmap {bitmap_mib:.1f} MiB): idle before the first capture "
                      f"{idle_before:.1f} MiB; after it {idle[0]:.1f} MiB, {bitmaps(idle[0] - idle_before)}, of which "
                      f"{driver:.1f} MiB Mesa's driver that Qt loads with its first window; less that "
                      f"{bitmaps(idle[0] - idle_before - driver)} (target <= +2); after capture {args.runs}: "
                      f"{idle[-1]:.1f} MiB, {bitmaps(idle[-1] - idle[0])} over the first", flush=True)
                if args.portal_runs:
                    portal = start_program(desktop, program, "kwpshot-portal.log", {"KWPSHOT_SCREEN_COPY": "portal"})
                    through = statistics.median(capture_to_overlay(desktop, program, events)
                                                for _ in range(args.portal_runs))
                    portal.close()
                    print(f"  the same through the portal (KWPSHOT_SCREEN_COPY=portal): {through:.1f} ms "
                          f"(median of {args.portal_runs})", flush=True)
            finally:
                events.close()
            if args.bench:
                # The software cursor would show in the screen the benchmark reads
                # back; hidden, it reaches no window, so this comes last.
                desktop.swaymsg("seat", "seat0", "hide_cursor", "100")
                time.sleep(0.5)
                result = subprocess.run([os.path.abspath(args.bench)], env=desktop.env(), capture_output=True,
                                        text=True, timeout=600)
                print("  " + result.stdout.strip().replace("\n", "\n  "), flush=True)
                if result.returncode != 0:
                    print(f"  (wayland_bench ended with {result.returncode}: {result.stderr.strip()[-300:]})")


if __name__ == "__main__":
    main()
