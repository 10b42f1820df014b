"""A desktop session for end-to-end tests, whatever the desktop: a runtime
folder, a session bus of its own that starts nothing on demand (and a
system bus where the desktop wants one), pipewire, the permission store with
the entries a scenario presets, the desktop's portal back ends and the
xdg-desktop-portal front end reading them from a folder of the session's own
(XDG_DESKTOP_PORTAL_DIR: a back end installed for another desktop is never
picked up). A subclass starts the desktop itself (`_start_desktop`) and
gives the tests their hands and eyes.

The start is bounded and tried once more when it fails (a compositor that
hangs at start now and then). Everything started is stopped on leaving the
context. Run inside scripts/wayland-session.sh (an unprivileged user, a
private /tmp).
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xdesktop import Process, Timeout, wait_until  # noqa: E402,F401

import gi  # noqa: E402
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL_DESKTOP = "org.freedesktop.portal.Desktop"
PERMISSION_STORE = "org.freedesktop.impl.portal.PermissionStore"
SYSTEM_PORTALS = "/usr/share/xdg-desktop-portal/portals"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={path}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class StartFailed(AssertionError):
    pass


class DesktopSession:
    """name: XDG_CURRENT_DESKTOP. portals: the .portal files (in
    /usr/share/xdg-desktop-portal/portals) of the back ends, with the command
    of each: [(file, bus name, [command...] or None where the desktop serves
    it)]. permissions: the permission
    store's presets, [(table, id, app, [values])]. session_env: variables
    every program of the session gets. start_timeout: seconds one start of
    the whole session may take."""

    system_bus = False
    start_timeout = 60

    def __init__(self, workdir, logdir, name, portals=(), permissions=(), session_env=None, size=(1920, 1080)):
        self.workdir = workdir
        self.logdir = logdir
        self.name = name
        self.portals = list(portals)
        self.permissions = list(permissions)
        self.session_env = dict(session_env or {})
        self.size = size
        self.WIDTH, self.HEIGHT = size
        self.processes = []
        self.portal_processes = {}
        self.runtime = os.path.join(workdir, "run")
        self.bus_path = os.path.join(self.runtime, "bus")
        self.system_bus_path = os.path.join(self.runtime, "system_bus")
        self.wayland_display = None
        self.attempt = 0

    # ------------------------------------------------------------ life
    def __enter__(self):
        for attempt in (1, 2):
            self.attempt = attempt
            started = time.monotonic()
            try:
                self._start_all()
                print(f"  ({self.name} session up in {time.monotonic() - started:.1f} s"
                      + (", second try" if attempt > 1 else "") + ")", flush=True)
                return self
            except BaseException as error:
                self._stop_all()
                if attempt == 2 or not isinstance(error, (Timeout, StartFailed)):
                    raise
                print(f"  ({self.name} session did not start: {error}; trying again)", flush=True)
                self._keep_logs(f"start-{attempt}")
        return self

    def __exit__(self, *exc):
        self._stop_all()

    def _keep_logs(self, tag):
        """Renames the logs of a failed start so the second start's stay apart."""
        for name in os.listdir(self.logdir):
            if name.endswith(".log") and not name.startswith("start-"):
                os.replace(os.path.join(self.logdir, name), os.path.join(self.logdir, f"{tag}-{name}"))

    def _start_all(self):
        deadline = time.monotonic() + self.start_timeout
        if os.path.exists(self.runtime):
            shutil.rmtree(self.runtime)
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.runtime, 0o700)
        if self.system_bus:
            self._start_bus("system", self.system_bus_path, deadline)
        self._start_bus("session", self.bus_path, deadline)
        # The tests' own connection: it holds what must live as long as the
        # session (the desktop's input sessions, names the tests own).
        self.bus = Gio.DBusConnection.new_for_address_sync(
            "unix:path=" + self.bus_path,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.start(["pipewire"], "pipewire.log")
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), self._left(deadline), "pipewire")
        self._start_desktop(deadline)
        self._start_permission_store(deadline)
        for file, bus_name, command in self.portals:
            if command:  # else the desktop itself serves it
                self.portal_processes[bus_name] = self.start(command, bus_name.rsplit(".", 1)[-1] + "-portal.log")
            self.wait_name(bus_name, self._left(deadline))
        self._start_portal_frontend(deadline)
        self._desktop_ready(deadline)

    @staticmethod
    def _left(deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout("the session's start took too long")
        return left

    def _stop_all(self):
        if getattr(self, "bus", None):
            try:
                self.bus.close_sync(None)
            except GLib.Error:
                pass
            self.bus = None
        for process in reversed(self.processes):
            process.close()
        self.processes.clear()
        self.portal_processes.clear()

    # What a subclass adds.
    def _start_desktop(self, deadline):
        raise NotImplementedError

    def _desktop_ready(self, deadline):
        """After the portals: the desktop in the state a scenario starts from."""

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "WAYLAND_", "DISPLAY", "SWAYSOCK", "XDG_"))}
        env.update(self.session_env)
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + self.bus_path
        if self.system_bus:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + self.system_bus_path
        env["XDG_CURRENT_DESKTOP"] = self.name
        env["XDG_SESSION_TYPE"] = "wayland"
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        env.update(extra)
        return env

    def start(self, args, log_name, env=None):
        process = Process(args, env or self.env(), os.path.join(self.logdir, log_name))
        self.processes.append(process)
        return process

    def stop(self, process):
        process.close()
        if process in self.processes:
            self.processes.remove(process)

    def _start_bus(self, kind, path, deadline):
        config = os.path.join(self.runtime, f"{kind}-bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(kind=kind, path=path))
        self.start(["dbus-daemon", "--nofork", "--config-file=" + config], f"{kind}-bus.log")
        wait_until(lambda: os.path.exists(path), self._left(deadline), f"the {kind} bus")

    def _start_permission_store(self, deadline):
        self.start(["/usr/libexec/xdg-permission-store", "--replace"], "permission-store.log")
        self.wait_name(PERMISSION_STORE, self._left(deadline))
        for table, id_, app, values in self.permissions:
            self.set_permission(table, id_, app, values)

    def set_permission(self, table, id_, app, values):
        """What the desktop's privacy settings write."""
        self.call(PERMISSION_STORE, "/org/freedesktop/impl/portal/PermissionStore",
                  "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
                  GLib.Variant("(sbssas)", (table, True, id_, app, list(values))))

    def permission(self, table, id_):
        """The store's entry as {app: [values]}; {} when there is none."""
        try:
            return self.call(PERMISSION_STORE, "/org/freedesktop/impl/portal/PermissionStore",
                             "org.freedesktop.impl.portal.PermissionStore", "Lookup",
                             GLib.Variant("(ss)", (table, id_)))[0]
        except GLib.Error:
            return {}

    def _start_portal_frontend(self, deadline):
        portals = os.path.join(self.workdir, "portals")
        os.makedirs(portals, exist_ok=True)
        for file, _, _ in self.portals:
            shutil.copy(os.path.join(SYSTEM_PORTALS, file), portals)
        self.portal_frontend = self.start(["/usr/libexec/xdg-desktop-portal", "--replace"], "portal.log",
                                          env=self.env(XDG_DESKTOP_PORTAL_DIR=portals))
        self.wait_name(PORTAL_DESKTOP, self._left(deadline))

    # ------------------------------------------------------------ the bus
    def run(self, args, check=True, input=None, binary=False, timeout=30, env=None):
        result = subprocess.run(args, env=env or self.env(), input=input, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{args} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result.stdout if binary else result.stdout.decode("utf-8", "replace")

    def call(self, dest, path, interface, method, args=None, timeout=30):
        """A method call on the session bus from the tests' connection; the
        answer unpacked."""
        reply = self.bus.call_sync(dest, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                                   int(timeout * 1000), None)
        return reply.unpack() if reply is not None else None

    def gdbus(self, *args, check=True, timeout=30):
        return self.run(["gdbus", *args], check=check, timeout=timeout)

    def name_has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)))[0]

    def wait_name(self, name, timeout):
        wait_until(lambda: self.name_has_owner(name), timeout, f"{name} on the session bus")

    # ------------------------------------------------------------ hands and eyes (the subclass's)
    def windows(self, name_regex):
        raise NotImplementedError

    def geometry(self, window):
        raise NotImplementedError

    def focus(self, window):
        raise NotImplementedError

    def close_window(self, window):
        raise NotImplementedError

    def move_to(self, x, y):
        raise NotImplementedError

    def press(self, button=1):
        raise NotImplementedError

    def release(self, button=1):
        raise NotImplementedError

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self.press(button)
        self.release(button)

    def park_cursor(self):
        """Where the pointer shows in screen pictures, out of the way."""
        self.move_to(self.WIDTH - 1, self.HEIGHT - 1)

    def key(self, *combos):
        raise NotImplementedError

    def type_text(self, text):
        raise NotImplementedError

    def screenshot(self, path, crop=None):
        raise NotImplementedError
