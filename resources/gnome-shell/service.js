// q_snap's pick inside GNOME Shell: no Wayland client may grab the pointer or read
// the screen, so the shell does both for q_snap, and for no other program.
//
// Pick: the next press of any button picks the window under it (Escape calls the
// pick off) and answers with the window's frame and client rectangles and whether
// the press was on the frame. Grab: what the screen shows of that window now, as
// PNG strips, each written to one of the sockets q_snap passes; q_snap's hidden windows
// then come back with the next frame one of them sends (the new capture window).
// HideWindows, ShowWindows and ShowWindowsWithNextFrame take q_snap's own windows off
// the screen and back while it waits. Only a caller whose
// executable is the installed q_snap named in metadata.json is served.
//
// What every GNOME Shell runs: the build sets it inside extension-legacy.js.in (43, 44)
// or extension-module.js.in (45 and later), which bring the names it uses (Clutter,
// Gio, GLib, GObject, Meta, Shell, St, Main) and make the extension of QSnapShell.

Gio._promisify(Gio.DBusConnection.prototype, 'call');
Gio._promisify(Shell.Screenshot.prototype, 'screenshot_area');

const BUS_NAME = 'org.qsnap.Shell';
const OBJECT_PATH = '/org/qsnap/Shell';
const CANCELLED_ERROR = 'org.qsnap.Shell.Error.Cancelled';
const BUSY_ERROR = 'org.qsnap.Shell.Error.Busy';
const NO_PICK_ERROR = 'org.qsnap.Shell.Error.NoPick';
const FAILED_ERROR = 'org.qsnap.Shell.Error.Failed';
const ACCESS_DENIED_ERROR = 'org.freedesktop.DBus.Error.AccessDenied';

const INTERFACE = `
<node>
  <interface name="org.qsnap.Shell">
    <method name="Pick">
      <arg type="a{sv}" name="pick" direction="out"/>
    </method>
    <method name="Cancel"/>
    <method name="Grab">
      <arg type="ah" name="strips" direction="in"/>
      <arg type="a{sv}" name="area" direction="out"/>
    </method>
    <method name="HideWindows"/>
    <method name="ShowWindows"/>
    <method name="ShowWindowsWithNextFrame"/>
  </interface>
</node>`;

class CallerRefused extends Error {}

// Mutter paints nothing of what lies under a window whose surface is opaque, and asks
// the surface's own opacity, not its window's: a window of q_snap's made transparent
// still kept what lay under it from being painted, and a picture of the shell's there
// held whatever its new texture held (black, white, an earlier picture). An actor with
// an effect is left out of that reckoning; this effect does nothing else.
const Uncovering = GObject.registerClass(class QSnapUncovering extends Clutter.Effect {});
const UNCOVERING = 'q_snap-uncovering';

// Windows asked back with their next frame wait for it no longer than this, and
// windows sent away for the shell's next frame.
const NEXT_FRAME_WAIT_MS = 200;

// Resolves once the shell has painted its next frame (or after NEXT_FRAME_WAIT_MS, as
// when the screen is off). Mutter 48 reckons what lies under a transparent window of
// q_snap's anew only as it paints a frame: a picture taken before that (the grab, the
// shell's screenshots) still left unpainted what lies under a window just sent away
// where nothing else covers it (the rounded corners of a title bar came out black).
function framePainted() {
    return new Promise(resolve => {
        let paintId = 0;
        let timeoutId = 0;
        const done = () => {
            global.stage.disconnect(paintId);
            if (timeoutId)
                GLib.source_remove(timeoutId);
            resolve();
        };
        paintId = global.stage.connect('after-paint', done);
        timeoutId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, NEXT_FRAME_WAIT_MS, () => {
            timeoutId = 0;
            done();
            return GLib.SOURCE_REMOVE;
        });
        global.stage.queue_redraw();
    });
}

function rectVariant(rect) {
    return new GLib.Variant('(iiii)', [rect.x, rect.y, rect.width, rect.height]);
}

function contains(rect, x, y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

function intersection(a, b) {
    const x = Math.max(a.x, b.x);
    const y = Math.max(a.y, b.y);
    const width = Math.min(a.x + a.width, b.x + b.width) - x;
    const height = Math.min(a.y + a.height, b.y + b.height) - y;
    return width > 0 && height > 0 ? { x, y, width, height } : { x: 0, y: 0, width: 0, height: 0 };
}

// The topmost window the user sees at (x, y) on the active workspace, of any process
// but `caller` (q_snap, whose windows are away meanwhile); null on the bare desktop or
// the shell's own panels.
function windowAt(x, y, caller) {
    const workspace = global.workspace_manager.get_active_workspace();
    const actors = global.get_window_actors();
    for (let i = actors.length - 1; i >= 0; --i) {
        const window = actors[i].meta_window;
        if (!actors[i].visible || window.get_pid() === caller || window.minimized ||
            !window.located_on_workspace(workspace))
            continue;
        if (contains(window.get_frame_rect(), x, y))
            return window;
    }
    return null;
}

// The shell encodes a picture as PNG in a thread, and that is most of a grab's time
// (GNOME Shell 43 and 44 hand an extension no picture's pixels otherwise: the calls
// that fill a buffer of the caller's cannot be made from JavaScript). A picture in
// strips, one PNG each, is encoded on as many processors, and q_snap decodes each
// strip on a thread of its own as its bytes arrive. Strips lower than this are not
// worth a thread.
const STRIP_ROWS = 128;

function strips(rect, most) {
    const count = Math.max(1, Math.min(most, Math.floor(rect.height / STRIP_ROWS)));
    const parts = [];
    for (let i = 0; i < count; ++i) {
        const top = rect.y + Math.floor(rect.height * i / count);
        const bottom = rect.y + Math.floor(rect.height * (i + 1) / count);
        parts.push({ x: rect.x, y: top, width: rect.width, height: bottom - top });
    }
    return parts;
}

// Writes what the screen shows in `rect` as PNG strips, the first to the first of
// `channels` and so on, each closed once its strip is written (q_snap reads each as it
// comes); returns where each strip lies: (x, y, width, height) on the screen. The
// strips are all painted in one turn of the shell's main loop, with no frame between
// them: one picture of one moment.
async function writeStrips(rect, channels) {
    const parts = strips(rect, channels.length);
    await Promise.all(parts.map(async (part, i) => {
        await new Shell.Screenshot().screenshot_area(part.x, part.y, part.width, part.height,
            channels[i].get_output_stream());
        channels[i].close(null);
    }));
    return new GLib.Variant('a(iiii)', parts.map(part => [part.x, part.y, part.width, part.height]));
}

// A socket q_snap passed, as a stream: its writes never raise SIGPIPE in the shell
// when q_snap has gone.
function channelOf(fd) {
    return Gio.Socket.new_from_fd(fd).connection_factory_create_connection();
}

function clientRect(window) {
    return window.frame_rect_to_client_rect(window.get_frame_rect());
}

// The program metadata.json names as the only one served.
function executableOf(metadata) {
    return metadata['q_snap-executable'] || null;
}

// Serves q_snap from construction to destroy(), which the extension calls as it is
// turned off and which comes by itself, first, as the shell begins to end.
class QSnapShell {
    constructor(executable) {
        this._executable = executable;
        // The pick under way: its invocation, caller and what ends it.
        this._pick = null;
        // The last window each caller picked, until its next pick.
        this._picked = new Map();
        // The window actors of q_snap's hidden while a capture is armed, with the
        // handlers that keep each transparent and forget one destroyed meanwhile.
        this._hidden = new Map();
        // Shows them once their next frame is late.
        this._nextFrameWait = 0;
        // The process of each q_snap connection served, and the watch that forgets it.
        this._callers = new Map();
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        // The shell disables no extension as it ends, and GNOME Shell 43 crashes when
        // it takes its stage down with a grab still held (its own overview's as well):
        // a pick waiting as the session ends is let go, with everything else, first.
        this._shutdownId = global.context.connect('prepare-shutdown', () => this.destroy());
    }

    destroy() {
        // Already let go as the shell began to end.
        if (!this._shutdownId)
            return;
        global.context.disconnect(this._shutdownId);
        this._shutdownId = 0;
        this._showHidden();
        this._endPick(pick => pick.invocation.return_dbus_error(CANCELLED_ERROR, 'GNOME Shell turned the pick off'));
        for (const sender of [...this._picked.keys()])
            this._forget(sender);
        for (const sender of [...this._callers.keys()])
            this._forgetCaller(sender);
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
    }

    // The process that sent the call, as the bus knows it, must run the installed
    // q_snap: any program of the session can call a bus name.
    // Returns the caller's process id.
    async _checkCaller(invocation) {
        const sender = invocation.get_sender();
        let executable = null;
        let pid = this._callers.get(sender)?.pid;
        try {
            if (pid === undefined)
                pid = await this._pidOf(sender);
            executable = GLib.file_read_link(`/proc/${pid}/exe`);
        } catch (e) {
            executable = null;
        }
        if (!this._executable)
            throw new CallerRefused('this extension was installed without q_snap');
        if (executable !== this._executable)
            throw new CallerRefused(`only ${this._executable} may use ${BUS_NAME}`);
        if (!this._callers.has(sender))
            this._rememberCaller(sender, pid);
        return pid;
    }

    async _pidOf(sender) {
        const reply = await Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]),
            new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, null);
        return reply.deepUnpack()[0];
    }

    // A connection's process never changes (the bus takes it from the socket), so the
    // bus is asked once per connection; the executable is still checked on each call.
    _rememberCaller(sender, pid) {
        const watchId = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._forgetCaller(sender));
        this._callers.set(sender, { pid, watchId });
    }

    _forgetCaller(sender) {
        Gio.bus_unwatch_name(this._callers.get(sender).watchId);
        this._callers.delete(sender);
    }

    async _served(invocation, serve) {
        try {
            const pid = await this._checkCaller(invocation);
            await serve(pid);
        } catch (e) {
            if (e instanceof CallerRefused)
                invocation.return_dbus_error(ACCESS_DENIED_ERROR, e.message);
            else
                invocation.return_dbus_error(FAILED_ERROR, String(e));
        }
    }

    PickAsync(params, invocation) {
        this._served(invocation, pid => this._startPick(invocation, pid));
    }

    CancelAsync(params, invocation) {
        this._served(invocation, () => {
            const sender = invocation.get_sender();
            if (this._pick && this._pick.sender === sender)
                this._endPick(pick => pick.invocation.return_dbus_error(CANCELLED_ERROR, 'q_snap called the pick off'));
            invocation.return_value(null);
        });
    }

    GrabAsync(params, invocation) {
        this._served(invocation, pid => this._grab(params, invocation, pid));
    }

    // q_snap's windows leave the screen while a capture is armed, and come back where
    // and as they were: the shell stops drawing them (and the pick passes them over)
    // rather than q_snap unmapping them, which would have them placed anew.
    // Answered once the screen no longer shows them.
    HideWindowsAsync(params, invocation) {
        this._served(invocation, async pid => {
            this._showHidden();
            this._hideWindowsOf(pid);
            await framePainted();
            invocation.return_value(null);
        });
    }

    // Makes each window of process `pid` on the screen transparent, and keeps it so:
    // the shell keeps a mapped window's actor visible, and its effects (a window just
    // mapped fades in) set the opacity meanwhile. Shown again, it is opaque, as every
    // window is once its effects are over. Returns whether any window was on the screen.
    _hideWindowsOf(pid) {
        const before = this._hidden.size;
        for (const actor of global.get_window_actors()) {
            if (actor.meta_window.get_pid() !== pid || this._hidden.has(actor))
                continue;
            const hidden = { handlers: [] };
            hidden.handlers.push(actor.connect('destroy', () => this._hidden.delete(actor)));
            hidden.handlers.push(actor.connect('notify::opacity', () => {
                if (actor.opacity !== 0)
                    actor.opacity = 0;
            }));
            this._hidden.set(actor, hidden);
            actor.add_effect_with_name(UNCOVERING, new Uncovering());
            actor.opacity = 0;
        }
        return this._hidden.size > before;
    }

    ShowWindowsAsync(params, invocation) {
        this._served(invocation, () => {
            this._showHidden();
            invocation.return_value(null);
        });
    }

    // The windows come back in the shell's frame that first shows what q_snap drew
    // after the call (its new capture window), rather than one frame before it with
    // what they held when they left. q_snap draws only once answered.
    ShowWindowsWithNextFrameAsync(params, invocation) {
        this._served(invocation, () => {
            this._armShowWithNextFrame();
            invocation.return_value(null);
        });
    }

    // Returns whether windows wait to come back.
    _armShowWithNextFrame() {
        if (this._hidden.size === 0)
            return false;
        if (this._nextFrameWait)
            return true;
        const show = () => this._showHidden();
        // A window's actor is damaged as the shell takes in the window's new frame,
        // before it paints anything of it.
        for (const [actor, { handlers }] of this._hidden)
            handlers.push(actor.connect('damaged', show));
        this._nextFrameWait = GLib.timeout_add(GLib.PRIORITY_DEFAULT, NEXT_FRAME_WAIT_MS, () => {
            this._nextFrameWait = 0;
            show();
            return GLib.SOURCE_REMOVE;
        });
        return true;
    }

    _showHidden() {
        if (this._nextFrameWait) {
            GLib.source_remove(this._nextFrameWait);
            this._nextFrameWait = 0;
        }
        for (const [actor, { handlers }] of this._hidden) {
            handlers.forEach(id => actor.disconnect(id));
            actor.remove_effect_by_name(UNCOVERING);
            actor.opacity = 255;
        }
        this._hidden.clear();
    }

    _startPick(invocation, pid) {
        if (this._pick) {
            invocation.return_dbus_error(BUSY_ERROR, 'another pick is under way');
            return;
        }
        const sender = invocation.get_sender();
        this._forget(sender);

        // A full-screen actor holding every press and key: the press picks and reaches
        // no application.
        const catcher = new St.Widget({
            reactive: true,
            can_focus: true,
            x: 0,
            y: 0,
            width: global.stage.width,
            height: global.stage.height,
        });
        Main.uiGroup.add_child(catcher);
        const grab = Main.pushModal(catcher, { actionMode: Shell.ActionMode.NONE });
        if (grab.get_seat_state() !== Clutter.GrabState.ALL) {
            Main.popModal(grab);
            catcher.destroy();
            invocation.return_dbus_error(BUSY_ERROR, 'GNOME Shell holds the pointer for something else');
            return;
        }
        // The crosshair tells the user a capture waits for the press.
        global.display.set_cursor(Meta.Cursor.CROSSHAIR);

        this._pick = { invocation, sender, pid, catcher, grab, watchId: 0 };
        // A q_snap that goes away while armed must not leave the desktop grabbed.
        this._pick.watchId = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null,
            () => this._endPick(() => {}));
        catcher.connect('button-press-event', (actor, event) => {
            const [x, y] = event.get_coords();
            this._endPick(pick => this._answerPick(pick, Math.floor(x), Math.floor(y)));
            return Clutter.EVENT_STOP;
        });
        catcher.connect('key-press-event', (actor, event) => {
            if (event.get_key_symbol() === Clutter.KEY_Escape)
                this._endPick(pick => pick.invocation.return_dbus_error(CANCELLED_ERROR, 'the user called the pick off'));
            return Clutter.EVENT_STOP;
        });
    }

    // Ends the pick under way, if any, and hands it to `finish` once the desktop is free.
    _endPick(finish) {
        const pick = this._pick;
        if (!pick)
            return;
        this._pick = null;
        Gio.bus_unwatch_name(pick.watchId);
        Main.popModal(pick.grab);
        pick.catcher.destroy();
        global.display.set_cursor(Meta.Cursor.DEFAULT);
        finish(pick);
    }

    _answerPick(pick, x, y) {
        const window = windowAt(x, y, pick.pid);
        const answer = { 'window': new GLib.Variant('b', window !== null) };
        if (window) {
            const frame = window.get_frame_rect();
            const client = clientRect(window);
            const onFrame = !contains(client, x, y);
            answer['frame-rect'] = rectVariant(frame);
            answer['client-rect'] = rectVariant(client);
            answer['on-frame'] = new GLib.Variant('b', onFrame);
            answer['scale'] = new GLib.Variant('d', global.display.get_monitor_scale(window.get_monitor()));
            this._remember(pick.sender, window, onFrame);
        }
        pick.invocation.return_value(new GLib.Variant('(a{sv})', [answer]));
    }

    _remember(sender, window, onFrame) {
        const picked = { window, onFrame, unmanagedId: 0 };
        // A window that closes is gone for the grab too: it then has no picture.
        picked.unmanagedId = window.connect('unmanaged', () => {
            window.disconnect(picked.unmanagedId);
            picked.window = null;
        });
        this._picked.set(sender, picked);
    }

    _forget(sender) {
        const picked = this._picked.get(sender);
        if (!picked)
            return;
        if (picked.window)
            picked.window.disconnect(picked.unmanagedId);
        this._picked.delete(sender);
    }

    async _grab(params, invocation, pid) {
        const sender = invocation.get_sender();
        const fds = invocation.get_message().get_unix_fd_list();
        const [indexes] = params;
        if (!fds || indexes.length === 0 || indexes.some(index => index >= fds.get_length())) {
            invocation.return_dbus_error(FAILED_ERROR, 'no socket for the picture');
            return;
        }
        const channels = indexes.map(index => channelOf(fds.get(index)));
        try {
            const picked = this._picked.get(sender);
            if (!picked) {
                invocation.return_dbus_error(NO_PICK_ERROR, 'no window was picked');
                return;
            }
            const answer = {};
            // A window of q_snap's mapped anew since it went away stays out of it too.
            if (this._hidden.size > 0 && this._hideWindowsOf(pid))
                await framePainted();
            if (!picked.window) {
                answer['area'] = rectVariant({ x: 0, y: 0, width: 0, height: 0 });
            } else {
                // Where the window is now: the picture is taken after the press, of the
                // frame or of the client as the press chose; what is off the screen is
                // left for q_snap to fill.
                const area = picked.onFrame ? picked.window.get_frame_rect() : clientRect(picked.window);
                const screen = { x: 0, y: 0, width: global.stage.width, height: global.stage.height };
                const shown = intersection(area, screen);
                answer['area'] = rectVariant(area);
                answer['shown'] = rectVariant(shown);
                answer['scale'] = new GLib.Variant('d', global.display.get_monitor_scale(picked.window.get_monitor()));
                if (shown.width > 0)
                    answer['parts'] = await writeStrips(shown, channels);
            }
            // The picture taken, the caller's windows come back with the frame that
            // shows it: arming that before the answer saves q_snap a call after it.
            if (this._armShowWithNextFrame())
                answer['windows-back-with-next-frame'] = new GLib.Variant('b', true);
            invocation.return_value(new GLib.Variant('(a{sv})', [answer]));
        } finally {
            // A strip still being written when another failed ends with q_snap's answer
            // to the failure, which stops reading.
            for (const channel of channels) {
                try {
                    channel.close(null);
                } catch (e) {
                    logError(e, 'q_snap: a strip still being written');
                }
            }
        }
    }
}
