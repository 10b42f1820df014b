/* What the end-to-end tests ask GNOME Shell, on the session bus as
 * org.kwpshot.TestShell: the mapped windows with their places, the buttons of
 * the shell's own modal dialogs (its screenshot question), the overview; and
 * focus or close of a window, as the title bar's buttons would. Everything
 * else the tests do goes through the shell's own services. */
const { Gio, St } = imports.gi;
const Main = imports.ui.main;

const IFACE = `<node><interface name="org.kwpshot.TestShell">
  <method name="Windows"><arg type="s" direction="out"/></method>
  <method name="Activate"><arg type="t" direction="in"/></method>
  <method name="Close"><arg type="t" direction="in"/></method>
  <method name="DialogButtons"><arg type="s" direction="out"/></method>
  <method name="HideOverview"/>
  <method name="InOverview"><arg type="b" direction="out"/></method>
</interface></node>`;

function windowById(id) {
    return global.get_window_actors().map(a => a.meta_window).find(w => w.get_id() === Number(id));
}

class TestShell {
    Windows() {
        return JSON.stringify(global.get_window_actors().map(a => a.meta_window).map(w => {
            const frame = w.get_frame_rect();
            return {
                id: w.get_id(), title: w.get_title() || '', wm_class: w.get_wm_class() || '', pid: w.get_pid(),
                x: frame.x, y: frame.y, width: frame.width, height: frame.height,
                focused: w.has_focus(), minimized: w.minimized, fullscreen: w.is_fullscreen(),
                above: w.is_above(), hidden: w.is_hidden(),
            };
        }));
    }

    Activate(id) {
        const w = windowById(id);
        if (w)
            w.activate(global.get_current_time());
    }

    Close(id) {
        const w = windowById(id);
        if (w)
            w.delete(global.get_current_time());
    }

    DialogButtons() {
        const found = [];
        const walk = actor => {
            if (actor instanceof St.Button && actor.visible && actor.label) {
                const [x, y] = actor.get_transformed_position();
                const [width, height] = actor.get_transformed_size();
                found.push({ label: actor.label, x, y, width, height });
            }
            actor.get_children().forEach(walk);
        };
        walk(Main.layoutManager.modalDialogGroup);
        return JSON.stringify(found);
    }

    HideOverview() {
        Main.overview.hide();
    }

    InOverview() {
        return Main.overview.visible;
    }
}

class Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(IFACE, new TestShell());
        this._object.export(Gio.DBus.session, '/org/kwpshot/TestShell');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.kwpshot.TestShell',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
    }
}

function init() {
    return new Extension();
}
