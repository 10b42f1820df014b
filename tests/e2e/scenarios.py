"""Scenario steps that read the same on every desktop the Linux program is
tested on (X11, and the Wayland desktops). Each suite's fixture offers:

    fx.desktop.windows(title_regex), .focus(window), .key(*keys), .type_text(text),
              .click_at(x, y), .move_to(x, y)
    fx.start_program(*args), fx.wait_running(program), fx.main_window(), fx.main_windows(),
    fx.click_in(window, point), fx.box_rect(box), fx.dismiss_box(box), fx.shot(name, rect),
    fx.exit_program(program), fx.ini_path, fx.write_ini(data)

and the suite keeps what only its desktop does (the tray, key grabs, portals)."""
import argparse
import os
import signal
import subprocess
import sys
import time
import traceback

from program_facts import BOX, EDIT1, SAVE_DIALOG, STARTUP, ini_bytes
from xdesktop import im, wait_until


class Skip(Exception):
    """A scenario that cannot run here: the reason is printed."""


def run_suite(scenarios, names):
    """Runs the named scenarios (each a function of no arguments here), one
    after the other whatever the last one did; prints a PASS, FAIL or SKIP
    line for each and the closing "N passed, M failed" line. The exit code."""
    passed = failed = skipped = 0
    for name in names:
        started = time.monotonic()
        try:
            scenarios[name]()
            print(f"PASS {name} ({time.monotonic() - started:.0f} s)", flush=True)
            passed += 1
        except Skip as why:
            print(f"SKIP {name}: {why}", flush=True)
            skipped += 1
        except Exception:
            print(f"FAIL {name}", flush=True)
            traceback.print_exc()
            failed += 1
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""), flush=True)
    return 1 if failed else 0


def suite_main(scenarios, default_out, helpers=None):
    """The command line of a desktop suite: --program, --helpers (when the
    suite has helper programs; `helpers` says which), --scenario NAME ...
    (all when none), --out. Runs them and ends the process with the runner's
    exit code; a SIGTERM still runs the scenarios' clean-up."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    if helpers:
        parser.add_argument("--helpers", required=True, help=f"the folder with {helpers}")
    parser.add_argument("--scenario", action="append", choices=sorted(scenarios))
    parser.add_argument("--out", default=default_out)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if helpers:
        args.helpers = os.path.abspath(args.helpers)
    args.out = os.path.abspath(args.out)
    sys.exit(run_suite({name: (lambda f=f: f(args)) for name, f in scenarios.items()},
                       args.scenario or list(scenarios)))


def make_pattern(path, width=1920, height=1080):
    """A smooth picture with no two neighbouring rows or columns alike."""
    subprocess.run([im("convert"), "-size", f"{width}x{height}", "gradient:#ff2000-#0020ff",
                    "(", "-size", f"{height}x{width}", "gradient:#00000000-#00ff00ff", "-rotate", "90", ")",
                    "-compose", "plus", "-composite", "-depth", "8", "PNG24:" + path], check=True)
    return path


def answer_dialog(fx, dialog, path):
    """Types `path` into the save dialog and presses Return."""
    fx.desktop.focus(dialog)
    fx.desktop.key("ctrl+a")
    fx.desktop.type_text(path)
    fx.desktop.key("Return")
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")


def cancel_dialog(fx, dialog):
    fx.desktop.focus(dialog)
    fx.desktop.key("Escape")
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")


def quality_messages(fx):
    """Save with a quality the check refuses shows the message box, keeps the
    window and writes nothing."""
    program = fx.start_program()
    fx.wait_running(program)
    window = fx.main_window()
    for n, text in enumerate(["abc", "101", ""]):
        fx.desktop.focus(window)
        fx.click_in(window, EDIT1)
        fx.desktop.key("ctrl+a", "BackSpace")
        if text:
            fx.desktop.type_text(text)
        fx.desktop.key("alt+y")
        box = wait_until(lambda: fx.desktop.windows(BOX), 10, f"the quality message for {text!r}")[0]
        if n == 0:
            fx.shot("quality-message.png", fx.box_rect(box))
        fx.dismiss_box(box)
        assert fx.main_windows(), "the window stays open"
        assert not os.path.exists(fx.ini_path), "nothing may be written"
    fx.exit_program(program)


def second_copy_refused(fx, first_killed=True):
    """A second copy shows its box and ends with exit code 0. With
    `first_killed`: a copy started while that box is open is refused too, even
    after the first copy died; once no copy holds the guard, the next start
    runs."""
    fx.write_ini(ini_bytes(hidden=b"1"))
    first = fx.start_program()
    fx.wait_running(first)

    second = fx.start_program()
    box = wait_until(lambda: fx.desktop.windows(BOX), STARTUP, "the refusal box")[0]
    fx.shot("second-copy.png", fx.box_rect(box))
    assert second.running(), "the refused copy waits for its box"
    if not first_killed:
        fx.dismiss_box(box)
        assert second.wait(timeout=20) == 0, "the refused copy exits with 0"
        assert first.running()
        fx.exit_program(first)
        return
    first.kill()  # killed: the kernel drops its lock

    third = fx.start_program()
    wait_until(lambda: len(fx.desktop.windows(BOX)) == 2, STARTUP, "the third copy's refusal box")
    fx.dismiss_box(box)
    assert second.wait(timeout=20) == 0, "the refused copy exits with 0"
    remaining = fx.desktop.windows(BOX)[0]
    fx.dismiss_box(remaining)
    assert third.wait(timeout=20) == 0, "the third copy exits with 0"

    fourth = fx.start_program()
    fx.wait_running(fourth)
    assert not fx.desktop.windows(BOX), "the fourth copy runs"
    fx.exit_program(fourth)


# What an OpenGL driver brings into a process: Mesa's drivers and the LLVM
# they compile with, and Qt's EGL integration for Wayland windows.
GL_DRIVER_MARKS = ("_dri.so", "libgallium", "libLLVM", "libEGL_mesa", "libGLX_mesa", "libglapi",
                   "wayland-egl", "WaylandEgl")


def graphics_driver_files(pid):
    """The OpenGL driver files mapped into process `pid` (by file name, so a
    folder's name never counts). The program's windows are all drawn in
    its own memory; a driver would hold tens of MiB for nothing."""
    with open(f"/proc/{pid}/maps") as f:
        paths = {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
    return sorted(p for p in paths if any(mark in os.path.basename(p) for mark in GL_DRIVER_MARKS))


def assert_no_graphics_driver(program, when):
    loaded = graphics_driver_files(program.pid)
    assert not loaded, f"an OpenGL driver is loaded {when}: {loaded}"
