"""KDE Plasma's compositor as its users run it, headless: `kwin_wayland
--virtual --width W --height H --no-lockscreen` (software rendering) on the
session's own bus, with xdg-desktop-portal-kde behind the portal front end,
and, where a scenario wants a tray, kded5's StatusNotifierWatcher with a
host registered as a panel's tray does. The installed kwin_wayland carries
a file capability these machines do not grant: a copy without it runs.

Hands: KWin's fake input protocol (tests/wayland/fake_input.cpp), offered to
any client with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. Eyes: KWin's screenshot
service (org.kde.KWin.ScreenShot2) through tests/wayland/kwin_screenshot,
which KWin admits the way it admits any program: a desktop entry in the
session's applications folder whose Exec is the helper, listing the
interface. Which windows are where: a KWin script run on demand, which hands
its list to the tests' connection. Run inside scripts/wayland-session.sh.
"""
import glob
import json
import os
import re
import selectors
import shutil
import subprocess
import time

from session import DesktopSession, GLib, Gio, StartFailed, Timeout, wait_until  # noqa: F401
from program_facts import APP_ID  # noqa: E402  (session.py puts tests/e2e on the path)

KDE_PORTAL = "org.freedesktop.impl.portal.desktop.kde"
KDE_PORTAL_BINARY = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"
WATCHER = "org.kde.StatusNotifierWatcher"
TEST_EYES = "org.kwpshot.test.KWinEyes"
SCREENSHOT_INTERFACE = "org.kde.KWin.ScreenShot2"
# The program's desktop entry, as its id names it.
PROGRAM_ENTRY = APP_ID + ".desktop"

# What a KWin script sees of each window.
WINDOWS_SCRIPT = """
const active = workspace.activeClient;
const found = workspace.clientList().map(w => ({
    id: String(w.internalId), name: w.caption, pid: w.pid, resource_class: w.resourceClass,
    x: w.frameGeometry.x, y: w.frameGeometry.y, width: w.frameGeometry.width, height: w.frameGeometry.height,
    buffer_x: w.bufferGeometry.x, buffer_y: w.bufferGeometry.y,
    buffer_width: w.bufferGeometry.width, buffer_height: w.bufferGeometry.height,
    focused: w === active, fullscreen: w.fullScreen, minimized: w.minimized, dialog: w.dialog,
    normal: w.normalWindow, skip_taskbar: w.skipTaskbar, popup: w.popupWindow}));
callDBus("%(eyes)s", "/", "%(eyes)s", "Windows", "%(token)s", JSON.stringify(found));
"""
ACT_SCRIPT = """
for (const w of workspace.clientList()) {
    if (String(w.internalId) !== "%(id)s") continue;
    %(action)s
}
callDBus("%(eyes)s", "/", "%(eyes)s", "Windows", "%(token)s", "[]");
"""
# Every window KWin maps from now on: its title and when (wall-clock ms).
WATCH_SCRIPT = """
workspace.clientAdded.connect(w => callDBus("%(eyes)s", "/", "%(eyes)s", "Added", w.caption, String(Date.now())));
"""
EYES_XML = f"""<node><interface name="{TEST_EYES}">
  <method name="Windows"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
  <method name="Added"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""

DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name={name}
Exec={exec}
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces={interface}
"""


class Hands:
    """The fake input client: a command a line in, "ok" a line out."""

    def __init__(self, args, env, log_path, timeout):
        self.log = open(log_path, "wb")
        self.popen = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self.log, start_new_session=True, text=True, bufsize=1)
        self.timeout = timeout
        first = self._line()
        if first != "ready":
            raise StartFailed(f"fake_input did not start: {first!r}")
        self.timeout = 20  # one command: a round trip with KWin

    def _line(self):
        with selectors.DefaultSelector() as sel:
            sel.register(self.popen.stdout, selectors.EVENT_READ)
            if not sel.select(self.timeout):
                raise Timeout("fake_input did not answer")
        return self.popen.stdout.readline().strip()

    def ask(self, line):
        self.popen.stdin.write(line + "\n")
        self.popen.stdin.flush()
        return self._line()

    def running(self):
        return self.popen.poll() is None

    def close(self):
        if self.running():
            self.popen.stdin.close()
            try:
                self.popen.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait(timeout=5)
        self.log.close()


def install_entry(home, file_name, text):
    """A desktop entry in the session user's applications folder."""
    folder = os.path.join(home, ".local", "share", "applications")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, file_name), "w") as f:
        f.write(text)


def program_entry(program, source_entry):
    """The program's own desktop entry as installing it makes it: Exec names
    the program by its full path."""
    with open(source_entry) as f:
        text = f.read()
    return re.sub(r"(?m)^Exec=kwpshot", "Exec=" + os.path.realpath(program), text)


class KdeSession(DesktopSession):
    start_timeout = 60

    # The file chooser's "overwrite" answer to its question about a file that exists.
    replace_key = "alt+o"
    # What the desktop itself writes while the program runs: mesa's shader
    # cache, KDE's configuration files (KWin writes its shortcut file,
    # kglobalshortcutsrc, when it likes: the suite checks the program's part
    # of it itself), KDE's portal's own cache, its file chooser's places and
    # recent files, KDE's caches.
    state_files = (r"/\.cache/mesa_shader_cache/", r"/\.cache/xdg-desktop-portal-kde/", r"/\.config/[^/]*rc$",
                   r"/\.cache/(ksycoca5_|icon-cache\.kcache)",
                   r"/\.local/share/(user-places\.xbel|recently-used\.xbel|RecentDocuments/)")

    def __init__(self, workdir, logdir, home, helpers, session_env=None, size=(1920, 1080), tray=True,
                 program_entry_text=None, background=None):
        """home: the session's HOME. helpers: the folder with fake_input,
        kwin_screenshot and backdrop. tray: kded5's StatusNotifierWatcher and
        a host at start (start_tray() brings them later). program_entry_text:
        the program's desktop entry, installed under its id (None: not
        installed). background: a picture for the desktop, which KWin alone
        leaves black."""
        env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "KDE_SESSION_VERSION": "5", "KDE_FULL_SESSION": "true", "NO_AT_BRIDGE": "1",
               **(session_env or {})}
        portals = [("kde.portal", KDE_PORTAL, [KDE_PORTAL_BINARY])]
        super().__init__(workdir, logdir, "KDE", portals=portals, session_env=env, size=size)
        self.home = home
        self.helpers = helpers
        self.with_tray = tray
        self.program_entry_text = program_entry_text
        self.background = background
        self.hands = None
        self.script_count = 0

    # ------------------------------------------------------------ life
    def _write_home(self):
        # The screenshot portal answers "cancelled" to every request without it.
        os.makedirs(os.path.join(self.home, "Pictures"), exist_ok=True)
        eyes = os.path.realpath(os.path.join(self.helpers, "kwin_screenshot"))
        install_entry(self.home, "kwpshot-test-eyes.desktop",
                      DESKTOP_ENTRY.format(name="kwpshot test eyes", exec=eyes, interface=SCREENSHOT_INTERFACE))
        if self.program_entry_text is not None:
            install_entry(self.home, PROGRAM_ENTRY, self.program_entry_text)
        # kded5 runs KDE's configuration updates at start and waits for them;
        # one of them waits half a minute for an activity manager that is not
        # there. A home whose updates are done, as after a first log-in.
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "kconf_updaterc"), "w") as f:
            for upd in sorted(glob.glob("/usr/share/kconf_update/*.upd")):
                f.write(f"[{os.path.basename(upd)}]\nmtime={int(os.path.getmtime(upd))}\n\n")

    def _start_desktop(self, deadline):
        self._write_home()
        kwin = os.path.join(self.workdir, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)  # a copy carries no file capability
        socket = "wayland-kde"
        self.kwin = self.start([kwin, "--virtual", "--width", str(self.size[0]), "--height", str(self.size[1]),
                                "--no-lockscreen", "--socket", socket], "kwin.log",
                               env=self.env(KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"))

        def up():
            if not self.kwin.running():
                raise StartFailed("kwin_wayland ended at start:\n" + self.kwin.output()[-2000:])
            return os.path.exists(os.path.join(self.runtime, socket))
        wait_until(up, self._left(deadline), "KWin's Wayland socket")
        self.wayland_display = socket
        for name in ("org.kde.KWin", "org.kde.kglobalaccel", "org.kde.KWin.ScreenShot2"):
            self.wait_name(name, self._left(deadline))

    def _desktop_ready(self, deadline):
        self._serve_eyes()
        self.hands = Hands([os.path.join(self.helpers, "fake_input")], self.env(),
                           os.path.join(self.logdir, "fake-input.log"), self._left(deadline))
        self.processes.append(self.hands)
        if self.with_tray:
            self.start_tray(self._left(deadline))
        if self.background:
            self._show_background(deadline)

    def _show_background(self, deadline):
        """The picture full-screen in a window kept below every other."""
        self.start([os.path.join(self.helpers, "backdrop"), self.background], "backdrop.log",
                   env=self.env(QT_QPA_PLATFORM="wayland"))
        window = wait_until(lambda: self.windows("^kwpshot-test-backdrop$"), self._left(deadline), "the backdrop")[0]
        self._script(ACT_SCRIPT.replace("%(id)s", window["id"])
                     .replace("%(action)s", "w.keepBelow = true; w.skipTaskbar = true;"))
        wait_until(lambda: self.pixel(self.WIDTH // 2, self.HEIGHT * 3 // 4) != (0, 0, 0), self._left(deadline),
                   "the background picture")

    def start_tray(self, timeout=20):
        """kded5 with its StatusNotifierWatcher, and a tray host registered
        with it as a panel registers its tray."""
        self.kded = self.start(["kded5"], "kded5.log", env=self.env(QT_QPA_PLATFORM="wayland"))
        self.wait_name("org.kde.kded5", timeout)
        self.call("org.kde.kded5", "/kded", "org.kde.kded5", "loadModule", GLib.Variant("(s)", ("statusnotifierwatcher",)),
                  timeout=timeout)
        self.wait_name(WATCHER, timeout)
        host = f"org.kde.StatusNotifierHost-{os.getpid()}"
        self._own(host)
        self.call(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierHost",
                  GLib.Variant("(s)", (host,)))

    def _own(self, name):
        answer = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", (name, 4)))[0]  # 4: do not queue
        assert answer in (1, 4), f"cannot own {name}: {answer}"

    # ------------------------------------------------------------ windows
    def _serve_eyes(self):
        """The tests' connection takes the window lists KWin scripts send."""
        self.window_lists = {}
        node = Gio.DBusNodeInfo.new_for_xml(EYES_XML)

        self.added = []

        def method_call(connection, sender, path, interface, method, args, invocation):
            if method == "Added":
                title, ms = args.unpack()
                self.added.append((title, int(ms) / 1000))
            else:
                token, text = args.unpack()
                self.window_lists[token] = json.loads(text)
            invocation.return_value(None)
        self.bus.register_object("/", node.interfaces[0], method_call, None, None)
        self._own(TEST_EYES)

    def _script(self, text, timeout=10):
        """Runs a KWin script that ends by sending a list; the list."""
        self.script_count += 1
        token = f"t{self.script_count}"
        path = os.path.join(self.workdir, f"script-{token}.js")
        with open(path, "w") as f:
            f.write(text.replace("%(token)s", token).replace("%(eyes)s", TEST_EYES))
        plugin = f"kwpshot-test-{token}"
        script_id = self.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                              GLib.Variant("(ss)", (path, plugin)))[0]
        assert script_id >= 0, "KWin did not load the test script"
        try:
            self.call("org.kde.KWin", f"/{script_id}", "org.kde.kwin.Script", "run")
            context = GLib.MainContext.default()
            deadline = time.monotonic() + timeout
            while token not in self.window_lists:
                if time.monotonic() > deadline:
                    raise Timeout("KWin's test script sent nothing")
                context.iteration(False) or time.sleep(0.002)
        finally:
            self.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                      GLib.Variant("(s)", (plugin,)))
            os.remove(path)
        return self.window_lists.pop(token)

    def watch_windows(self):
        """From now on, windows_added() lists every window KWin maps."""
        path = os.path.join(self.workdir, "watch.js")
        with open(path, "w") as f:
            f.write(WATCH_SCRIPT.replace("%(eyes)s", TEST_EYES))
        script_id = self.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                              GLib.Variant("(ss)", (path, "kwpshot-test-watch")))[0]
        self.call("org.kde.KWin", f"/{script_id}", "org.kde.kwin.Script", "run")

    def windows_added(self):
        """(title, when: time.time() seconds) of each window mapped since watch_windows()."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return list(self.added)

    def views(self):
        """Every window KWin manages: {id, name (the title), pid, x, y,
        width, height, client_*, focused, fullscreen, minimized, ...}."""
        return self._script(WINDOWS_SCRIPT)

    def windows(self, name_regex):
        return [v for v in self.views() if re.search(name_regex, v["name"] or "") and not v["minimized"]
                and v["width"] > 0]

    # ------------------------------------------------------------ the tray
    def tray_items(self):
        """The status notifier items registered with the watcher ("service/path")."""
        if not self.name_has_owner(WATCHER):
            return []
        value = self.call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")))[0]
        return list(value)

    def activate_tray_item(self, item):
        """What a left click on the icon in the panel does."""
        service, _, path = item.partition("/")
        self.call(service, "/" + path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)))

    # ------------------------------------------------------------ KDE's shortcut service
    def shortcut_components(self):
        """The components KDE's shortcut service knows, by object path."""
        return list(self.call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "allComponents")[0])

    def hold_shortcut(self, component, action, key_code):
        """Another program's global shortcut: `key_code` (Qt's key with its
        modifier bits) for `component`'s `action`, as KDE's own programs
        register theirs."""
        action_id = [component, action, component, action]
        self.call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "doRegister",
                  GLib.Variant("(as)", (action_id,)))
        got = self.call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "setShortcut",
                        GLib.Variant("(asaiu)", (action_id, [key_code], 2 | 4)))[0]  # present, no autoloading
        assert list(got) == [key_code], f"the shortcut service gave {component} {list(got)}"

    def geometry(self, window):
        """(x, y, width, height) of the window's contents on the screen
        (without KWin's decoration, where it draws one)."""
        return (window["buffer_x"], window["buffer_y"], window["buffer_width"], window["buffer_height"])

    def client_geometry(self, window):
        return self.geometry(window)

    def focus(self, window):
        self._script(ACT_SCRIPT.replace("%(id)s", window["id"]).replace("%(action)s", "workspace.activeClient = w;"))
        wait_until(lambda: any(v["id"] == window["id"] and v["focused"] for v in self.views()), 10,
                   "the window to take the focus")

    def close_window(self, window):
        """What the title bar's close button does."""
        self._script(ACT_SCRIPT.replace("%(id)s", window["id"]).replace("%(action)s", "w.closeWindow();"))

    # ------------------------------------------------------------ hands
    def _hand(self, line):
        answer = self.hands.ask(line)
        assert answer == "ok", f"fake_input: {line!r}: {answer}"

    def move_to(self, x, y):
        self._hand(f"move {x} {y}")

    def press(self, button=1):
        self._hand(f"press {button}")

    def release(self, button=1):
        self._hand(f"release {button}")

    def key(self, *combos):
        """Presses combinations such as "ctrl+a", "alt+y", "Return"."""
        for combo in combos:
            self._hand("combo " + combo)

    def type_text(self, text):
        self._hand("type " + text)

    # ------------------------------------------------------------ eyes
    def screenshot(self, path, crop=None, cursor=False):
        """The screen, or (x, y, w, h) of it, as KWin's screenshot service
        sees it: PNG or PPM by the name; without the pointer unless asked."""
        args = [os.path.join(self.helpers, "kwin_screenshot"), os.path.abspath(path)]
        if crop:
            args += [str(v) for v in crop]
        if cursor:
            args.append("--cursor")
        self.run(args, timeout=30)
        return path

    def pixel(self, x, y):
        path = os.path.join(self.workdir, "pixel.ppm")
        self.screenshot(path, (x, y, 1, 1))
        with open(path, "rb") as f:
            return tuple(f.read()[-3:])
