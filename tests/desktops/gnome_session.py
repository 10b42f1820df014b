"""GNOME Shell as its users run it, headless: `gnome-shell --headless
--wayland --no-x11 --virtual-monitor WxH` (mutter, software rendering) on the
session's own buses, with xdg-desktop-portal-gnome and the shell's own
Access dialog behind the portal front end. GNOME finds no login manager
(scripts/wayland-session.sh --hide /run/systemd) and no settings daemon; its
settings come from a key file in the session's home (GSETTINGS_BACKEND=keyfile:
no animations), and a small test extension (gnome_extension/) tells the tests
which windows are where.

Hands: mutter's RemoteDesktop service, one session for the whole scenario
(the seat's virtual pointer and keyboard live as long as it does), with a
ScreenCast stream of the monitor for pixel-exact absolute pointer motion.
Eyes: the shell's Screenshot service, which answers owners of a few bus
names only: the tests' connection owns org.gnome.Screenshot. Run inside
scripts/wayland-session.sh --hide /run/systemd.
"""
import json
import os
import re
import shutil
import subprocess
import time

from session import DesktopSession, GLib, StartFailed, Timeout, wait_until  # noqa: F401
from program_facts import APP_ID  # noqa: E402  (session.py puts tests/e2e on the path)

HERE = os.path.dirname(os.path.abspath(__file__))
EXTENSION_UUID = "kwpshot-test@kwpshot.test"
TEST_SHELL = "org.kwpshot.TestShell"
SCREENSHOT_NAME = "org.gnome.Screenshot"
GNOME_PORTAL = "org.freedesktop.impl.portal.desktop.gnome"
SHELL_PORTAL = "org.gnome.Shell.Portal"
SCREENSHOT_PERMISSION = ("screenshot", "screenshot", "", ["yes"])

QT_DECORATION = (3, 30, 3, 3)  # left, top, right, bottom: Qt's Wayland title bar and border
BTN = {1: 0x110, 2: 0x112, 3: 0x111}  # evdev: left, middle, right
KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "BackSpace": 0xff08, "Tab": 0xff09, "Delete": 0xffff,
           "ctrl": 0xffe3, "shift": 0xffe1, "alt": 0xffe9, "super": 0xffeb, "space": 0x20,
           "Left": 0xff51, "Up": 0xff52, "Right": 0xff53, "Down": 0xff54, "Home": 0xff50, "End": 0xff57,
           "Print": 0xff61}
KEYSYMS.update({f"F{n}": 0xffbe + n - 1 for n in range(1, 25)})

SETTINGS = """[org/gnome/desktop/interface]
enable-animations=false
[org/gnome/shell]
enabled-extensions=['{uuid}']
welcome-dialog-last-shown-version='999'
[org/gnome/desktop/screensaver]
lock-enabled=false
[org/gnome/desktop/session]
idle-delay=uint32 0
[org/gnome/desktop/notifications]
show-banners=false
"""


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and 0x20 <= ord(name) <= 0x7e:
        return ord(name)
    if len(name) == 1:
        return 0x1000000 + ord(name)
    raise ValueError(f"no keysym for {name!r}")


class GnomeSession(DesktopSession):
    system_bus = True  # the shell reaches for the power service on the system bus
    # The file chooser's "replace" answer to its question about a file that exists.
    replace_key = "alt+r"
    # What the desktop itself writes while the program runs: the file
    # chooser's list of recent files, the shell's sound cache, the permission
    # store's data base (the user's answer to the screenshot question).
    state_files = (r"/\.local/share/recently-used\.xbel", r"/\.cache/event-sound-cache\.tdb\.",
                   r"/\.local/share/flatpak/db/screenshot$")
    start_timeout = 60

    def __init__(self, workdir, logdir, home, session_env=None, size=(1920, 1080), screenshot_allowed=True,
                 background=None):
        """home: the session's HOME (its settings and the test extension go
        there). screenshot_allowed: the screenshot permission preset in the
        permission store (what a user's earlier Allow leaves); without it the
        first capture brings GNOME's question. background: a picture of the
        screen's size for the desktop's background."""
        permissions = [SCREENSHOT_PERMISSION] if screenshot_allowed else []
        portals = [("gnome-shell.portal", SHELL_PORTAL, None),
                   ("gnome.portal", GNOME_PORTAL, ["/usr/libexec/xdg-desktop-portal-gnome"])]
        env = {"HOME": home, "GSETTINGS_BACKEND": "keyfile", "NO_AT_BRIDGE": "1", **(session_env or {})}
        super().__init__(workdir, logdir, "GNOME", portals=portals, permissions=permissions, session_env=env,
                         size=size)
        self.home = home
        self.background = background
        self.stream = None

    # ------------------------------------------------------------ life
    def _write_home(self):
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(SETTINGS.format(uuid=EXTENSION_UUID))
            if self.background:
                f.write(f"[org/gnome/desktop/background]\npicture-uri='file://{self.background}'\n"
                        "picture-options='stretched'\n")
        extension = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions", EXTENSION_UUID)
        if os.path.exists(extension):
            shutil.rmtree(extension)
        shutil.copytree(os.path.join(HERE, "gnome_extension"), extension)

    def _start_desktop(self, deadline):
        self._write_home()
        before = set(os.listdir(self.runtime))
        self.shell = self.start(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                                 f"{self.size[0]}x{self.size[1]}"], "gnome-shell.log")

        def display():
            if not self.shell.running():
                raise StartFailed("gnome-shell ended at start:\n" + self.shell.output()[-2000:])
            names = [n for n in set(os.listdir(self.runtime)) - before if re.fullmatch(r"wayland-\d+", n)]
            return names and names[0]
        self.wayland_display = wait_until(display, self._left(deadline), "the shell's Wayland socket")
        for name in ("org.gnome.Shell.Screenshot", "org.gnome.Mutter.RemoteDesktop", TEST_SHELL, SHELL_PORTAL):
            self.wait_name(name, self._left(deadline))

    def _desktop_ready(self, deadline):
        self._own(SCREENSHOT_NAME)
        self._start_input(deadline)
        # GNOME starts in the overview; a person leaves it with Escape.
        wait_until(lambda: self._shell("InOverview")[0] or True, self._left(deadline), "the shell")
        for _ in range(20):
            if not self._shell("InOverview")[0]:
                break
            self.key("Escape")
            time.sleep(0.3)
        wait_until(lambda: not self._shell("InOverview")[0], self._left(deadline), "the overview to close")

    def _own(self, name):
        answer = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", (name, 4)))[0]  # 4: do not queue
        assert answer in (1, 4), f"cannot own {name}: {answer}"

    def _start_input(self, deadline):
        """One RemoteDesktop session with a ScreenCast stream of the monitor,
        kept open on the tests' connection for the whole scenario."""
        state = self.call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                          "org.gnome.Mutter.DisplayConfig", "GetCurrentState")
        connector = state[1][0][0][0]
        self.remote = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        session_id = self._get(self.remote, "org.gnome.Mutter.RemoteDesktop.Session", "SessionId")
        cast = self.call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                         "CreateSession",
                         GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)))[0]
        self.stream = self.call("org.gnome.Mutter.ScreenCast", cast, "org.gnome.Mutter.ScreenCast.Session",
                                "RecordMonitor", GLib.Variant("(sa{sv})", (connector, {})))[0]
        self._remote("Start")
        # The first event after the start has been seen to get lost: a move
        # that matters to nothing goes first, and the pointer is then where
        # it is asked to be.
        time.sleep(0.5)
        self.move_to(self.WIDTH // 2, self.HEIGHT // 2)
        time.sleep(0.2)

    def _get(self, path, interface, prop):
        return self.call("org.gnome.Mutter.RemoteDesktop", path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (interface, prop)))[0]

    def _remote(self, method, args=None):
        return self.call("org.gnome.Mutter.RemoteDesktop", self.remote, "org.gnome.Mutter.RemoteDesktop.Session",
                         method, args)

    def _shell(self, method, args=None):
        return self.call(TEST_SHELL, "/org/kwpshot/TestShell", TEST_SHELL, method, args)

    # ------------------------------------------------------------ windows
    def views(self):
        """Every window the shell shows: {id, name (the title), wm_class, pid,
        x, y, width, height, focused, ...}."""
        found = json.loads(self._shell("Windows")[0])
        for w in found:
            w["name"] = w["title"]
        return found

    def windows(self, name_regex):
        return [v for v in self.views() if re.search(name_regex, v["name"] or "") and not v["minimized"]
                and not v["hidden"] and v["width"] > 0]

    def geometry(self, window):
        """(x, y, width, height) of the window as the shell places it (Qt
        draws its own title bar and border here: they are inside)."""
        return (window["x"], window["y"], window["width"], window["height"])

    def client_geometry(self, window):
        """The window's client area: a Qt window that is not full-screen
        carries Qt's own decoration (a title bar and a thin border)."""
        x, y, w, h = self.geometry(window)
        if window["wm_class"] != APP_ID or window["fullscreen"]:
            return (x, y, w, h)
        left, top, right, bottom = QT_DECORATION
        return (x + left, y + top, w - left - right, h - top - bottom)

    def focus(self, window):
        self._shell("Activate", GLib.Variant("(t)", (window["id"],)))
        wait_until(lambda: any(v["id"] == window["id"] and v["focused"] for v in self.views()), 10,
                   "the window to take the focus")

    def close_window(self, window):
        """What the title bar's close button does."""
        self._shell("Close", GLib.Variant("(t)", (window["id"],)))

    def dialog_buttons(self):
        """The buttons of the shell's own modal dialogs: [{label, x, y, width, height}]."""
        return json.loads(self._shell("DialogButtons")[0])

    # ------------------------------------------------------------ hands
    def move_to(self, x, y):
        self._remote("NotifyPointerMotionAbsolute", GLib.Variant("(sdd)", (self.stream, float(x), float(y))))

    def press(self, button=1):
        self._remote("NotifyPointerButton", GLib.Variant("(ib)", (BTN[button], True)))

    def release(self, button=1):
        self._remote("NotifyPointerButton", GLib.Variant("(ib)", (BTN[button], False)))

    def _keysym(self, sym, pressed):
        self._remote("NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, pressed)))

    def key(self, *combos):
        """Presses combinations such as "ctrl+a", "alt+y", "Return"."""
        for combo in combos:
            names = combo.split("+") if combo != "+" else ["+"]
            syms = [keysym(n) for n in names]
            for sym in syms:
                self._keysym(sym, True)
            for sym in reversed(syms):
                self._keysym(sym, False)
            time.sleep(0.02)

    def type_text(self, text):
        for char in text:
            sym = keysym(char)
            self._keysym(sym, True)
            self._keysym(sym, False)
            time.sleep(0.01)

    # ------------------------------------------------------------ eyes
    def screenshot(self, path, crop=None):
        """The screen, or (x, y, w, h) of it, as the shell's Screenshot
        service sees it (PNG, no pointer)."""
        path = os.path.abspath(path)
        if crop:
            x, y, w, h = crop
            ok, used = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                 "org.gnome.Shell.Screenshot", "ScreenshotArea",
                                 GLib.Variant("(iiiibs)", (x, y, w, h, False, path)))
        else:
            ok, used = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                 "org.gnome.Shell.Screenshot", "Screenshot",
                                 GLib.Variant("(bbs)", (False, False, path)))
        assert ok, f"the shell took no screenshot ({used})"
        return used

    def pixel(self, x, y):
        path = os.path.join(self.workdir, "pixel.png")
        self.screenshot(path, (x, y, 1, 1))
        raw = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        return tuple(raw[:3])
