#!/usr/bin/python3
"""End-to-end tests of the Linux kwpshot on GNOME: the real program on a
headless GNOME Shell with the real portals (xdg-desktop-portal-gnome, the
shell's own screenshot question), driven through mutter's remote-desktop
input as a person would, and checked by what lands on disk and what the
shell's screenshot service sees.

    gnome_e2e.py --program build-test/kwpshot [--scenario NAME ...] [--out DIR]

Run by scripts/test-gnome.sh inside scripts/wayland-session.sh. Ends with
"N passed, M failed".

GNOME 43 offers no GlobalShortcuts portal and no tray, so the program's
hotkey and tray icon are not tested here: `kwpshot --capture` (what a GNOME
custom shortcut runs) and `kwpshot --show` stand for them.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from gnome_session import GnomeSession  # noqa: E402
from jpeg_check import check_baseline_jfif  # noqa: E402
from program_fixture import (BOX, MAIN, OVERLAY, SAVE_DIALOG, STARTUP, ProgramFixture, Skip, Timeout,  # noqa: E402
                             files_under, ini_bytes, wait_until)
from program_facts import CHECKBOX1, EDIT1, HOTKEY2  # noqa: E402

REGION = (301, 203, 240, 180)  # away from the top bar's clock and the main window
# What the desktop itself writes while the program runs: the file chooser's
# list of recent files, the shell's sound cache.
# The permission store's data base (the user's answer to the screenshot question).
DESKTOP_STATE = (r"/\.local/share/recently-used\.xbel", r"/\.cache/event-sound-cache\.tdb\.",
                 r"/\.local/share/flatpak/db/screenshot$")


def fixture(args, name, allowed=True, pattern=False):
    def make(work, out, home, env):
        background = make_pattern(os.path.join(work, "pattern.png"), 1920, 1080) if pattern else None
        return GnomeSession(work, out, home, session_env=env, screenshot_allowed=allowed, background=background)
    return ProgramFixture(args, name, make)


def make_pattern(path, width, height):
    """A smooth picture with no two neighbouring rows or columns alike."""
    subprocess.run(["/usr/bin/convert", "-size", f"{width}x{height}", "gradient:#ff2000-#0020ff",
                    "(", "-size", f"{height}x{width}", "gradient:#00000000-#00ff00ff", "-rotate", "90", ")",
                    "-compose", "plus", "-composite", "-depth", "8", "PNG24:" + path], check=True)
    return path


class NewFiles:
    """Files that appear in the user's home or /tmp from now on, but the
    desktop's own state and the session's runtime folder."""

    def __init__(self, fx):
        self.fx = fx
        self.skip = (fx.desktop.runtime, "/tmp/kwpshot-src")
        self.before = files_under(fx.home, "/tmp", skip=self.skip)

    def check(self, expected=()):
        now = files_under(self.fx.home, "/tmp", skip=self.skip)
        new = {f for f in now - self.before if not any(re.search(p, f) for p in DESKTOP_STATE)}
        assert new <= set(expected), f"new files left behind: {sorted(new - set(expected))}"


# ---------------------------------------------------------------- steps

def capture_region(fx, start, end, shot=None):
    """Two clicks on the overlay with a move in between; the save dialog opens."""
    fx.overlay()
    fx.desktop.click_at(*start)
    fx.desktop.move_to((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
    fx.desktop.move_to(*end)
    if shot:
        time.sleep(0.3)
        fx.shot(shot)
    fx.desktop.click_at(*end)
    try:
        return wait_until(lambda: fx.desktop.windows(SAVE_DIALOG), 20, "the save dialog")[0]
    except Timeout:
        print("windows:", [(v["name"], v["hidden"], v["width"], v["focused"]) for v in fx.desktop.views()])
        raise


def answer_dialog(fx, dialog, path=None, replace=False):
    """Types the path into the desktop's dialog (or keeps the name it offers)
    and accepts; `replace` answers the desktop's question about a file that
    exists."""
    fx.desktop.focus(dialog)
    if path is not None:
        fx.desktop.key("ctrl+a")
        fx.desktop.type_text(path)
    fx.desktop.key("Return")
    if replace:
        time.sleep(1)
        fx.shot("replace-question.png")
        fx.desktop.key("alt+r")
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")


def cancel_capture(fx):
    """A capture a person does not want: two clicks, then Cancel (Escape) in the dialog."""
    dialog = capture_region(fx, (100, 100), (120, 120))
    fx.desktop.focus(dialog)
    fx.desktop.key("Escape")
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")
    wait_until(lambda: not fx.desktop.windows(OVERLAY), 10, "the overlay to close")


def reference_jpeg(fx, quality, name, region=REGION):
    """cjpeg's JPEG of the region as the shell's screenshot service sees it now."""
    png = fx.shot(name + ".png", region)
    ppm = os.path.join(fx.out, name + ".ppm")
    subprocess.run(["/usr/bin/convert", png, "-depth", "8", "ppm:" + ppm], check=True)
    return subprocess.run(["cjpeg", "-dct", "float", "-baseline", "-quality", str(quality), ppm],
                          capture_output=True, check=True).stdout


def check_jpeg(path, quality, expected, newer_than=0, region=REGION):
    def ready():
        if not os.path.exists(path) or os.path.getmtime(path) <= newer_than:
            return None
        data = open(path, "rb").read()
        return data if data.endswith(b"\xff\xd9") else None
    data = wait_until(ready, 15, "the JPEG")
    check_baseline_jfif(data, region[2], region[3], quality)
    assert data == expected, (f"the JPEG ({len(data)} bytes) differs from cjpeg's of the same pixels "
                              f"({len(expected)} bytes)")


def save_capture(fx, quality, path, shot=None, region=REGION, expected=None):
    """The region marked by two clicks and saved under `path` (the dialog
    adds .jpg); `expected` the reference JPEG, else taken now."""
    expected = expected or reference_jpeg(fx, quality, "expected", region)
    dialog = capture_region(fx, region[:2], (region[0] + region[2], region[1] + region[3]), shot=shot)
    if shot:
        fx.shot("save-dialog.png")
    answer_dialog(fx, dialog, path)
    check_jpeg(path + ".jpg", quality, expected, region=region)
    return expected


def question_buttons(fx):
    """GNOME's question "Allow Applications to Take Screenshots?": its buttons by label."""
    def shown():
        # Placed: a dialog just shown has buttons not laid out yet.
        buttons = {b["label"]: b for b in fx.desktop.dialog_buttons() if b["x"] is not None and b["width"]}
        return buttons if {"Allow", "Deny"} <= set(buttons) else None
    return wait_until(shown, 20, "GNOME's screenshot question")


def click_button(fx, button):
    fx.desktop.click_at(int(button["x"] + button["width"] / 2), int(button["y"] + button["height"] / 2))


# ---------------------------------------------------------------- scenarios

def scenario_shown_at_start_and_save(args):
    """No settings file: the window opens with the defaults; Save writes the
    three settings and hides the window."""
    with fixture(args, "shown_at_start_and_save") as fx:
        program = fx.start_program()
        fx.wait_running(program)
        window = fx.main_window()
        fx.shot("main-window.png", fx.desktop.geometry(window))
        fx.desktop.focus(window)
        fx.click_in(window, EDIT1)
        fx.desktop.key("ctrl+a")
        fx.desktop.type_text("75")
        fx.click_in(window, HOTKEY2)
        fx.desktop.key("shift+F2")  # Shift alone gets Ctrl: 24689
        fx.click_in(window, CHECKBOX1)
        fx.desktop.key("alt+y")
        wait_until(lambda: not fx.main_windows(), 10, "the window to hide after Save")
        with open(fx.ini_path, "rb") as f:
            data = f.read()
        lines = [line for line in data.split(b"\r\n") if line]
        expected = [line for line in ini_bytes(b"75", b"24689", b"1").split(b"\r\n") if line]
        assert lines == expected, f"settings file {data!r}"
        assert program.running(), "Save keeps the program running"
        fx.exit_program(program)


def scenario_hidden_at_start_and_show(args):
    """Started hidden: no window (GNOME has no tray); `kwpshot --show` opens
    it and ends at once with 0, no box."""
    with fixture(args, "hidden_at_start_and_show") as fx:
        fx.write_ini(ini_bytes(hidden=b"2"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        try:
            wait_until(fx.main_windows, 2, "a window")
            raise AssertionError("the window must stay hidden at start")
        except Timeout:
            pass
        fx.show_window()
        assert not fx.desktop.windows(BOX), "no box may show for --show"
        fx.exit_program(program)


def scenario_second_copy_refused(args):
    """A second copy shows its box and ends with 0; the first runs on."""
    with fixture(args, "second_copy_refused") as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        first = fx.start_program()
        fx.wait_running(first, shown=False)
        second = fx.start_program()
        box = wait_until(lambda: fx.desktop.windows(BOX), STARTUP, "the refusal box")[0]
        fx.shot("second-copy.png", fx.desktop.geometry(box))
        fx.dismiss_box(box)
        assert second.wait(timeout=20) == 0, "the refused copy exits with 0"
        assert first.running()
        fx.exit_program(first)


def scenario_capture_button(args):
    """The Capture button (Alt+N in the window): the overlay, two clicks, the
    desktop's own save dialog, a JPEG byte-identical to cjpeg's of the same
    pixels; then a cancelled capture. Nothing else is left in the home or /tmp."""
    with fixture(args, "capture_button", pattern=True) as fx:
        program = fx.start_program()
        fx.wait_running(program)
        new_files = NewFiles(fx)
        window = fx.main_window()
        # The window goes before the screen is frozen: the region is one it does not cover.
        x, y, w, h = fx.desktop.geometry(window)
        region = (1201, 603, 240, 180) if x + w < 1201 or y + h < 603 else REGION
        assert region[0] > x + w or region[1] > y + h or region[0] + region[2] < x or region[1] + region[3] < y
        expected = reference_jpeg(fx, 50, "expected", region)
        fx.desktop.focus(window)
        fx.desktop.key("alt+n")
        path = os.path.join(fx.home, "capture")
        save_capture(fx, 50, path, shot="overlay.png", region=region, expected=expected)
        # The window went with the capture: opened again, its button once more.
        fx.desktop.focus(fx.show_window())
        fx.desktop.key("alt+n")
        cancel_capture(fx)
        new_files.check([path + ".jpg"])
        assert program.running()
        fx.exit_program(program)


def scenario_capture_command_running(args):
    """`kwpshot --capture` to a hidden running copy: a JPEG at quality 90;
    a second capture keeps the name the dialog offers (the last one, in its
    folder) and GNOME asks before replacing it. Nothing else is left behind."""
    with fixture(args, "capture_command_running", pattern=True) as fx:
        fx.write_ini(ini_bytes(quality=b"90", hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        new_files = NewFiles(fx)
        fx.request_capture()
        path = os.path.join(fx.home, "Pictures-of-mine", "capture")
        os.makedirs(os.path.dirname(path))
        save_capture(fx, 90, path)
        written = os.path.getmtime(path + ".jpg")

        fx.request_capture()
        expected = reference_jpeg(fx, 90, "expected-2")
        dialog = capture_region(fx, REGION[:2], (REGION[0] + REGION[2], REGION[1] + REGION[3]))
        answer_dialog(fx, dialog, replace=True)
        check_jpeg(path + ".jpg", 90, expected, newer_than=written)
        new_files.check([path + ".jpg"])
        fx.exit_program(program)


def scenario_capture_command_first(args):
    """`kwpshot --capture` with no copy running starts the program hidden and
    captures at once; a cancelled dialog leaves nothing behind."""
    with fixture(args, "capture_command_first") as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        new_files = NewFiles(fx)
        program = fx.start_program("--capture")
        fx.overlay(STARTUP)
        cancel_capture(fx)
        new_files.check()
        assert program.running(), "the program runs on after the capture"
        fx.exit_program(program)


def scenario_first_capture_allow_late(args):
    """A GNOME user's first capture: the desktop asks "Allow Applications to
    Take Screenshots?"; answered Allow after more than 10 s, the capture goes
    on to the overlay; nothing is left behind; later captures ask no more."""
    with fixture(args, "first_capture_allow_late", allowed=False) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        new_files = NewFiles(fx)
        asked = time.monotonic()
        fx.request_capture()
        buttons = question_buttons(fx)
        while time.monotonic() - asked < 12:
            time.sleep(0.5)
        fx.shot("screenshot-question.png")
        assert not fx.error_boxes(), "no error while the desktop asks its user"
        click_button(fx, buttons["Allow"])
        fx.overlay(20)
        cancel_capture(fx)
        assert fx.desktop.permission("screenshot", "screenshot").get("") == ["yes"]
        fx.request_capture()
        fx.overlay(20)
        cancel_capture(fx)
        assert not fx.error_boxes()
        new_files.check()
        fx.exit_program(program)


def scenario_first_capture_deny(args):
    """The first capture answered Deny: the error report, no overlay, nothing
    left behind, the program runs on; once the user allows screenshots (the
    desktop's privacy settings), the next capture works."""
    with fixture(args, "first_capture_deny", allowed=False) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        new_files = NewFiles(fx)
        fx.request_capture()
        click_button(fx, question_buttons(fx)["Deny"])
        box = fx.settled(fx.error_boxes, 20, "the error report")
        time.sleep(0.5)  # drawn
        fx.shot("screenshot-denied.png", fx.desktop.geometry(box))
        assert not fx.desktop.windows(OVERLAY), "no overlay after a refused capture"
        fx.dismiss_box(box)
        assert program.running(), "the program runs on"

        fx.desktop.set_permission("screenshot", "screenshot", "", ["yes"])
        fx.request_capture()
        fx.overlay(20)
        cancel_capture(fx)
        new_files.check()
        fx.exit_program(program)


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    parser.add_argument("--out", default="gnome-out")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.out = os.path.abspath(args.out)
    passed = failed = skipped = 0
    for name in args.scenario or list(SCENARIOS):
        started = time.monotonic()
        try:
            SCENARIOS[name](args)
            print(f"PASS {name} ({time.monotonic() - started:.0f} s)", flush=True)
            passed += 1
        except Skip as why:
            print(f"SKIP {name}: {why}", flush=True)
            skipped += 1
        except Exception:
            print(f"FAIL {name}", flush=True)
            traceback.print_exc()
            failed += 1
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # cleanup runs when stopped
    sys.exit(main())
