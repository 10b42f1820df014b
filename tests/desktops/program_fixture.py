"""The program on a desktop session, as a person meets it: one scenario's
session with the program's own home, settings folder and logs, and the
steps every desktop suite takes with the program (start it, find its
windows, click in them, answer its boxes, end it). The desktop is any
session with the hands and eyes of session.DesktopSession.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from program_facts import BOX, MAIN, OVERLAY, SAVE_DIALOG, STARTUP, TITLE, ini_bytes  # noqa: E402,F401
from scenarios import Skip  # noqa: E402,F401
from xdesktop import Timeout, wait_until  # noqa: E402

MAIN_SIZE = (375, 298)  # the main window's client area


class ProgramFixture:
    """make_desktop(work, out, home, session_env) -> a desktop session (a
    context manager). The program gets no DISPLAY."""

    def __init__(self, args, name, make_desktop, env=None):
        self.args = args
        self.out = os.path.join(args.out, name)
        os.makedirs(self.out, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="kwpshot-desk-")
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, ".config")
        os.makedirs(self.config, mode=0o700)
        session_env = {"HOME": self.home, "XDG_CONFIG_HOME": self.config, "LANG": "C.UTF-8",
                       "ASAN_OPTIONS": "detect_leaks=0", "NO_AT_BRIDGE": "1", **(env or {})}
        self.desktop = make_desktop(self.work, self.out, self.home, session_env)
        self.copies = 0

    def __enter__(self):
        self.desktop.__enter__()
        return self

    def __exit__(self, kind, *rest):
        if kind is not None and kind is not Skip:
            try:  # what the screen showed when the scenario failed, beside its logs
                self.shot("failure.png")
            except Exception as error:
                print(f"  (no failure picture: {error})")
        self.desktop.__exit__(kind, *rest)
        shutil.rmtree(self.work, ignore_errors=True)

    # ------------------------------------------------------------ settings
    @property
    def ini_path(self):
        return os.path.join(self.config, "kwpshot.ini")

    def write_ini(self, data):
        with open(self.ini_path, "wb") as f:
            f.write(data)

    # ------------------------------------------------------------ the program
    def start_program(self, *arguments):
        self.copies += 1
        return self.desktop.start([self.args.program, *arguments], f"kwpshot-{self.copies}.log")

    def run_program(self, *arguments, timeout=STARTUP):
        """A short-lived call such as `kwpshot --capture`: (exit code, output);
        "refused" when it showed the refusal box (dismissed here)."""
        process = self.start_program(*arguments)
        wait_until(lambda: not process.running() or self.desktop.windows(BOX), timeout,
                   f"`kwpshot {' '.join(arguments)}` to end")
        if process.running():
            self.dismiss_box(self.desktop.windows(BOX)[0])
            process.wait(20)
            return "refused", process.output()
        return process.wait(5), process.output()

    def wait_running(self, program, shown=None):
        """The program has reached its message loop: its window shows, or,
        started hidden (`shown` False), its command socket listens."""
        def up():
            if not program.running():
                raise AssertionError("kwpshot ended at start:\n" + program.output())
            if shown is False:
                runtime = self.desktop.runtime
                return any(n.startswith("kwpshot_zmrt-") and n.endswith(".sock") for n in os.listdir(runtime))
            return self.main_windows()
        wait_until(up, STARTUP, "the program's window" if shown is not False else "the program's command socket")

    def main_windows(self):
        return [w for w in self.desktop.windows(MAIN) if self.desktop.client_geometry(w)[2:] == MAIN_SIZE]

    def settled(self, find, timeout, what, focused=False):
        """A window `find()` returns once it stays where it is (a desktop may
        map a window first and place it a moment later) and, with `focused`,
        holds the focus."""
        last = [None]

        def still():
            found = find()
            if not found or (focused and not found[0].get("focused", True)):
                last[0] = None
                return None
            place = self.desktop.geometry(found[0])
            if place != last[0]:
                last[0] = place
                return None
            return found[0]
        return wait_until(still, timeout, what, interval=0.15)

    def main_window(self, timeout=STARTUP):
        return self.settled(lambda: self.main_windows()[:1], timeout, "the main window")

    def error_boxes(self):
        """The default error report: a box under the application title."""
        return [w for w in self.desktop.windows("^" + re.escape(TITLE) + "$")
                if self.desktop.client_geometry(w)[2:] != MAIN_SIZE]

    def click_in(self, window, point, button=1):
        x, y, _, _ = self.desktop.client_geometry(window)
        self.desktop.click_at(x + point[0], y + point[1], button)

    def dismiss_box(self, box):
        self.desktop.focus(box)
        self.desktop.key("Return")
        wait_until(lambda: box["id"] not in [w["id"] for w in self.desktop.windows(".")], 10, "the box to close")

    def show_window(self):
        """`kwpshot --show`: the running copy's window opens, the call ends at once with 0."""
        code, output = self.run_program("--show")
        assert code == 0, f"`kwpshot --show` ended with {code}: {output}"
        return self.main_window(10)

    def request_capture(self):
        """`kwpshot --capture` from a shell: ends at once with 0, no box."""
        code, output = self.run_program("--capture")
        assert code == 0, f"`kwpshot --capture` ended with {code}: {output}"
        assert not self.desktop.windows(BOX), "no box may show for --capture"

    def exit_program(self, program):
        """Closes the main window (its close button): the program ends with 0."""
        window = self.main_windows()[0] if self.main_windows() else self.show_window()
        self.desktop.close_window(window)
        code = program.wait(timeout=20)
        assert code == 0, f"exit code {code}"

    def overlay(self, timeout=15):
        return self.settled(lambda: self.desktop.windows(OVERLAY), timeout, "the overlay", focused=True)

    def shot(self, name, crop=None):
        return self.desktop.screenshot(os.path.join(self.out, name), crop)


def differing_pixels(a, b):
    result = subprocess.run(["/usr/bin/compare", "-metric", "AE", a, b, "null:"], capture_output=True)
    return float(result.stderr.split()[0])


def files_under(*folders, skip=()):
    """Every file below the folders (paths), but those below `skip`."""
    found = set()
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = [d for d in dirs if os.path.join(root, d) not in skip]
            found.update(os.path.join(root, f) for f in files)
    return found
