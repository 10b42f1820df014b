#!/usr/bin/python3
"""End-to-end tests of the Linux kwpshot on KDE Plasma's compositor: the
real program on a headless KWin with KDE's own services (the screenshot
service, the shortcut service, kded's StatusNotifierWatcher) and portals,
driven through KWin's fake input as a person would, and checked by what lands
on disk and what KWin's screenshot service sees.

    kde_e2e.py --program build-test/kwpshot --helpers build-wayland [--scenario NAME ...] [--out DIR]

Run by scripts/test-kde.sh inside scripts/wayland-session.sh. Ends with
"N passed, M failed". The program's desktop entry is installed in the
session's home with Exec naming the tested program, as installing it names
the installed one: KWin then admits the program to its screenshot service.
"""
import configparser
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import desktop_scenarios  # noqa: E402
from desktop_scenarios import REGION, NewFiles, cancel_capture, reference_jpeg, save_capture  # noqa: E402
from kde_session import KdeSession, program_entry  # noqa: E402
from program_facts import EDIT1, HOTKEY2  # noqa: E402
from program_fixture import (BOX, OVERLAY, STARTUP, ProgramFixture, Skip, Timeout, differing_pixels,  # noqa: E402
                             ini_bytes, wait_until)
import scenarios  # noqa: E402
from scenarios import make_pattern  # noqa: E402

SOURCE_ENTRY = os.path.join(HERE, "..", "..", "packaging", "linux", "org.example.kwpshot.desktop")
CTRL, KEY_Q = 0x04000000, 0x51  # Qt's Ctrl bit and Q, as KDE's shortcut service takes keys


def fixture(args, name, pattern=False, entry=True, tray=True):
    """A KWin session for the scenario. entry: the program's desktop entry
    installed (KWin admits it to its screenshot service)."""
    def make(work, out, home, env):
        background = make_pattern(os.path.join(work, "pattern.png")) if pattern else None
        text = program_entry(args.program, SOURCE_ENTRY) if entry else None
        return KdeSession(work, out, home, args.helpers, session_env=env, tray=tray, program_entry_text=text,
                          background=background)
    # The program says which screen copy it chose.
    return ProgramFixture(args, name, make, env={"KWPSHOT_DEBUG": "1"})


def screen_copy_of(program):
    """The screen copy the program chose at start (KWPSHOT_DEBUG)."""
    for line in program.output().splitlines():
        if line.startswith("kwpshot: screen copy: "):
            return line.split(": ")[-1]
    return None


def assert_nothing_shows(fx, program, when, timeout=3):
    """Polls a while for an overlay or a box; none may appear and the program
    keeps running."""
    try:
        shown = wait_until(lambda: fx.desktop.windows(OVERLAY) or fx.desktop.windows(BOX) or fx.error_boxes(),
                           timeout, "a window")
    except Timeout:
        shown = None
    assert not shown, f"a capture or a box appeared {when}: {[w.get('name') for w in shown]}"
    assert program.running(), f"kwpshot ended {when}:\n" + program.output()


def shortcut_file_groups(fx):
    """The groups of KDE's shortcut file (kglobalshortcutsrc)."""
    path = os.path.join(fx.home, ".config", "kglobalshortcutsrc")
    config = configparser.RawConfigParser(strict=False, interpolation=None)
    config.optionxform = str
    if os.path.exists(path):
        config.read(path, encoding="utf-8")
    return {name: dict(config[name]) for name in config.sections()}


# ---------------------------------------------------------------- the shared shapes

def scenario_shown_at_start_and_save(args):
    """No settings file: the window opens with the defaults; Save writes the
    three settings and hides the window."""
    with fixture(args, "shown_at_start_and_save") as fx:
        desktop_scenarios.shown_at_start_and_save(fx)


def scenario_second_copy_refused(args):
    """A second copy shows its box and ends with 0; the first runs on."""
    with fixture(args, "second_copy_refused") as fx:
        desktop_scenarios.second_copy_refused(fx)


def scenario_capture_button(args):
    """The Capture button: the overlay, two clicks, KDE's own save dialog, a
    JPEG byte-identical to cjpeg's of the pixels KWin's screenshot service
    sees, copied through that service; then a cancelled capture. Nothing else
    is left in the home or /tmp."""
    with fixture(args, "capture_button", pattern=True) as fx:
        desktop_scenarios.capture_button(fx)


def scenario_capture_command_running(args):
    """`kwpshot --capture` to a hidden running copy: a JPEG at quality 90;
    the second keeps the offered name and KDE asks before overwriting it."""
    with fixture(args, "capture_command_running", pattern=True) as fx:
        desktop_scenarios.capture_command_running(fx)


def scenario_capture_command_first(args):
    """`kwpshot --capture` with no copy running: started hidden, it captures
    at once; a cancelled dialog leaves nothing behind."""
    with fixture(args, "capture_command_first") as fx:
        desktop_scenarios.capture_command_first(fx)


# ---------------------------------------------------------------- KDE's own

def scenario_hidden_at_start_and_tray(args):
    """Started hidden: no window, the icon in the tray; a click on it (the
    item's Activate) opens the window; Save hides it again and
    `kwpshot --show` opens it, ending at once with 0 and no box."""
    with fixture(args, "hidden_at_start_and_tray") as fx:
        fx.write_ini(ini_bytes(hidden=b"2"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        items = wait_until(fx.desktop.tray_items, 10, "the tray icon")
        assert not fx.main_windows(), "the window must stay hidden at start"
        fx.desktop.activate_tray_item(items[0])
        window = fx.main_window(10)
        fx.desktop.focus(window)
        fx.desktop.key("alt+y")  # Save hides the window
        wait_until(lambda: not fx.main_windows(), 10, "the window to hide after Save")
        fx.show_window()
        assert not fx.desktop.windows(BOX), "no box may show for --show"
        fx.exit_program(program)
        wait_until(lambda: not fx.desktop.tray_items(), 10, "the tray icon to go")


def scenario_tray_after_program(args):
    """A program started before the panel's tray (as one that autostarts
    before Plasma's shell): its icon registers once the StatusNotifierWatcher
    and a tray host appear, and a click on it opens the window."""
    with fixture(args, "tray_after_program", tray=False) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        time.sleep(1)  # the program is up well before its tray
        fx.desktop.start_tray()
        items = wait_until(fx.desktop.tray_items, 10, "the tray icon after the tray came")
        fx.desktop.activate_tray_item(items[0])
        fx.main_window(10)
        fx.exit_program(program)


def press_hotkey(fx, combo):
    """The key pressed until the overlay shows: the program registers its
    hotkey a moment after it starts, as a person would press again."""
    def pressed():
        fx.desktop.key(combo)
        try:
            return wait_until(lambda: fx.desktop.windows(OVERLAY), 3, "the capture")
        except Timeout:
            return None
    return wait_until(pressed, STARTUP, f"{combo} to start a capture", interval=0)


def scenario_capture_hotkey(args):
    """The hotkey on Plasma (KDE's shortcut service, its portal binding
    nothing): Ctrl+Q pressed gives a complete capture through KWin's
    screenshot service; Save with Ctrl+Shift+F3 registers that one and Ctrl+Q
    no longer captures; when the program ends, nothing of its shortcuts is
    left in KDE's shortcut file."""
    with fixture(args, "capture_hotkey", pattern=True) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        assert screen_copy_of(program) == "kwin", program.output()
        wait_until(lambda: "/component/kwpshot" in fx.desktop.shortcut_components(), 10,
                   "the program's shortcut in KDE's shortcut service")
        new_files = NewFiles(fx)
        fx.desktop.park_cursor()
        expected = reference_jpeg(fx, 50, "expected")
        press_hotkey(fx, "ctrl+q")
        path = os.path.join(fx.home, "capture")
        save_capture(fx, 50, path, expected=expected)
        # KWin draws the frames: Qt needs no EGL for its own.
        scenarios.assert_no_graphics_driver(program, "after a capture")

        # Save with a new combination. A key typed before the freshly shown
        # window has the keyboard is lost: typed again, as a person would.
        for attempt in range(3):
            window = fx.show_window()
            fx.desktop.focus(window)
            fx.click_in(window, HOTKEY2)
            fx.desktop.key("ctrl+shift+F3")  # 24690
            fx.click_in(window, EDIT1)
            fx.desktop.key("alt+y")
            wait_until(lambda: not fx.main_windows(), 10, "the window to hide after Save")
            if b"24690" in open(fx.ini_path, "rb").read():
                break
        assert b"24690" in open(fx.ini_path, "rb").read(), "the new combination was not saved"
        fx.desktop.key("ctrl+q")
        assert_nothing_shows(fx, program, "after Ctrl+Q, no longer the hotkey")
        press_hotkey(fx, "ctrl+shift+F3")
        cancel_capture(fx)
        new_files.check([path + ".jpg", fx.ini_path])

        assert "kwpshot" in shortcut_file_groups(fx), "the shortcut service knows the program while it runs"
        assert not any("hotkey" in key for key in shortcut_file_groups(fx).get("kwpshot", {})), \
            "the program's shortcuts are not written to KDE's shortcut file"
        fx.exit_program(program)
        wait_until(lambda: "kwpshot" not in shortcut_file_groups(fx), 10,
                   "the program's entry to leave KDE's shortcut file")
        assert "/component/kwpshot" not in fx.desktop.shortcut_components()


def scenario_hotkey_held_elsewhere(args):
    """Ctrl+Q held by another program in KDE's shortcut service: the program
    starts without its hotkey and says nothing, as on X11; the key does not
    capture; `kwpshot --capture` still does."""
    with fixture(args, "hotkey_held_elsewhere") as fx:
        fx.desktop.hold_shortcut("kwpshot-test-other", "grab", CTRL | KEY_Q)
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        assert_nothing_shows(fx, program, "after a refused registration")
        fx.desktop.key("ctrl+q")
        assert_nothing_shows(fx, program, "after Ctrl+Q, held by another program")
        fx.request_capture()
        cancel_capture(fx)
        fx.exit_program(program)


def scenario_no_pointer_in_picture(args):
    """The pointer over the region when the screen is frozen: the frozen
    picture has no pointer, so the JPEG is cjpeg's of the pixels without it
    (KWin draws the pointer where the screenshot service is asked for it)."""
    with fixture(args, "no_pointer_in_picture", pattern=True) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        x, y, w, h = REGION
        fx.desktop.move_to(x + w // 2, y + h // 2)
        expected = reference_jpeg(fx, 50, "expected")
        with_pointer = fx.desktop.screenshot(os.path.join(fx.out, "with-pointer.png"), REGION, cursor=True)
        assert differing_pixels(with_pointer, os.path.join(fx.out, "expected.png")) > 20, \
            "the pointer should show on the screen over the region"
        fx.request_capture()
        path = os.path.join(fx.home, "capture")
        save_capture(fx, 50, path, expected=expected)
        fx.exit_program(program)


def scenario_portal_when_not_admitted(args):
    """Without the program's desktop entry installed, KWin does not admit it
    to its screenshot service: the program takes the Screenshot portal
    quietly, the capture completes byte-identical, and the portal's picture
    file is not left behind."""
    with fixture(args, "portal_when_not_admitted", pattern=True, entry=False) as fx:
        fx.write_ini(ini_bytes(hidden=b"1"))
        program = fx.start_program()
        fx.wait_running(program, shown=False)
        assert screen_copy_of(program) == "portal", program.output()
        assert "KWin does not admit this program" in program.output(), program.output()
        new_files = NewFiles(fx)
        fx.desktop.park_cursor()
        fx.request_capture()
        path = os.path.join(fx.home, "capture")
        save_capture(fx, 50, path)
        assert not fx.error_boxes()
        new_files.check([path + ".jpg"])
        fx.exit_program(program)


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items() if name.startswith("scenario_")}



if __name__ == "__main__":
    scenarios.suite_main(SCENARIOS, "kde-out", helpers="fake_input, kwin_screenshot, backdrop")
