"""The steps and scenarios every desktop session suite shares (GNOME, KDE
Plasma): captures marked by two clicks and saved through the desktop's own
dialog, checked byte for byte against cjpeg of the pixels the desktop's own
screenshot service sees, and the files a capture may leave behind. Each
scenario takes a ProgramFixture (program_fixture.py) of the suite's desktop;
the suite keeps what only its desktop does. What a desktop does differently
comes from its session: `replace_key` (the key of its dialog's "replace"
answer) and `state_files` (patterns of the files the desktop itself writes
while the program runs).
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from jpeg_check import check_baseline_jfif  # noqa: E402
from program_fixture import (BOX, OVERLAY, SAVE_DIALOG, STARTUP, Timeout, files_under, ini_bytes,  # noqa: E402
                             wait_until)
from program_facts import CHECKBOX1, EDIT1, HOTKEY2  # noqa: E402

REGION = (301, 203, 240, 180)  # away from a top bar's clock and the main window


class NewFiles:
    """Files that appear in the user's home or /tmp from now on, but the
    desktop's own state and the session's runtime folder."""

    def __init__(self, fx):
        self.fx = fx
        self.skip = (fx.desktop.runtime, "/tmp/kwpshot-src")
        self.ignore = getattr(fx.desktop, "state_files", ())
        self.before = files_under(fx.home, "/tmp", skip=self.skip)

    def check(self, expected=()):
        now = files_under(self.fx.home, "/tmp", skip=self.skip)
        new = {f for f in now - self.before if not any(re.search(p, f) for p in self.ignore)}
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
        print("windows:", [(v["name"], v["width"], v["focused"]) for v in fx.desktop.views()])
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
        fx.desktop.key(fx.desktop.replace_key)
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")


def cancel_capture(fx):
    """A capture a person does not want: two clicks, then Cancel (Escape) in the dialog."""
    dialog = capture_region(fx, (100, 100), (120, 120))
    fx.desktop.focus(dialog)
    fx.desktop.key("Escape")
    wait_until(lambda: not fx.desktop.windows(SAVE_DIALOG), 10, "the dialog to close")
    wait_until(lambda: not fx.desktop.windows(OVERLAY), 10, "the overlay to close")


def reference_jpeg(fx, quality, name, region=REGION):
    """cjpeg's JPEG of the region as the desktop's screenshot service sees it now."""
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


# ---------------------------------------------------------------- scenarios

def shown_at_start_and_save(fx):
    """No settings file: the window opens with the defaults; Save writes the
    three settings and hides the window."""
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


def second_copy_refused(fx):
    """A second copy shows its box and ends with 0; the first runs on."""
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


def capture_button(fx):
    """The Capture button (Alt+N in the window): the overlay, two clicks, the
    desktop's own save dialog, a JPEG byte-identical to cjpeg's of the same
    pixels; then a cancelled capture. Nothing else is left in the home or /tmp."""
    program = fx.start_program()
    fx.wait_running(program)
    new_files = NewFiles(fx)
    window = fx.main_window()
    # The window goes before the screen is frozen: the region is one it does
    # not cover, nor its shadow (KWin's reaches some 60 pixels out).
    x, y, w, h = fx.desktop.geometry(window)
    margin = 100
    region = (1401, 803, 240, 180) if x + w + margin < 1401 or y + h + margin < 803 else REGION
    assert (region[0] > x + w + margin or region[1] > y + h + margin or region[0] + region[2] < x - margin
            or region[1] + region[3] < y - margin)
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


def capture_command_running(fx):
    """`kwpshot --capture` to a hidden running copy: a JPEG at quality 90;
    a second capture keeps the name the dialog offers (the last one, in its
    folder) and the desktop asks before replacing it. Nothing else is left
    behind."""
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


def capture_command_first(fx):
    """`kwpshot --capture` with no copy running starts the program hidden and
    captures at once; a cancelled dialog leaves nothing behind."""
    fx.write_ini(ini_bytes(hidden=b"1"))
    new_files = NewFiles(fx)
    program = fx.start_program("--capture")
    fx.overlay(STARTUP)
    cancel_capture(fx)
    new_files.check()
    assert program.running(), "the program runs on after the capture"
    fx.exit_program(program)
