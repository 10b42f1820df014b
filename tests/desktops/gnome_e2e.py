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
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import desktop_scenarios  # noqa: E402
import scenarios  # noqa: E402
from desktop_scenarios import NewFiles, cancel_capture  # noqa: E402
from gnome_session import GnomeSession  # noqa: E402
from program_fixture import BOX, OVERLAY, ProgramFixture, Skip, Timeout, ini_bytes, wait_until  # noqa: E402
from scenarios import make_pattern  # noqa: E402


def fixture(args, name, allowed=True, pattern=False):
    def make(work, out, home, env):
        background = make_pattern(os.path.join(work, "pattern.png")) if pattern else None
        return GnomeSession(work, out, home, session_env=env, screenshot_allowed=allowed, background=background)
    return ProgramFixture(args, name, make)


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
        desktop_scenarios.shown_at_start_and_save(fx)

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
        desktop_scenarios.second_copy_refused(fx)

def scenario_capture_button(args):
    """The Capture button (Alt+N in the window): the overlay, two clicks, the
    desktop's own save dialog, a JPEG byte-identical to cjpeg's of the same
    pixels; then a cancelled capture. Nothing else is left in the home or /tmp."""
    with fixture(args, "capture_button", pattern=True) as fx:
        desktop_scenarios.capture_button(fx)

def scenario_capture_command_running(args):
    """`kwpshot --capture` to a hidden running copy: a JPEG at quality 90;
    a second capture keeps the name the dialog offers (the last one, in its
    folder) and GNOME asks before replacing it. Nothing else is left behind."""
    with fixture(args, "capture_command_running", pattern=True) as fx:
        desktop_scenarios.capture_command_running(fx)

def scenario_capture_command_first(args):
    """`kwpshot --capture` with no copy running starts the program hidden and
    captures at once; a cancelled dialog leaves nothing behind."""
    with fixture(args, "capture_command_first") as fx:
        desktop_scenarios.capture_command_first(fx)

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



if __name__ == "__main__":
    scenarios.suite_main(SCENARIOS, "gnome-out")
