// Run by KWin for q_snap while a capture goes on. q_snap puts `request` in front of
// this text: where and with which token to ask, and q_snap's process id. The script
// asks q_snap for a task, does it, and answers it with its next question, until q_snap
// says "end"; "wait" asks again.
(function () {
    function next(answer) {
        callDBus(request.service, request.path, "org.qsnap.KWinScript", "Next", request.token,
                 answer === null ? "" : JSON.stringify(answer), function (text) {
                     // Nothing: q_snap no longer listens to this script.
                     if (!text)
                         return;
                     var task = JSON.parse(text);
                     if (task.task === "end")
                         return;
                     next(task.task === "wait" ? null : done(task));
                 });
    }

    // A task that fails answers nothing in it, which q_snap takes as no help from KWin.
    function done(task) {
        try {
            return tasks[task.task](task);
        } catch (error) {
            return {};
        }
    }

    // KWin 6 calls its clients windows: the lists and the active one go by the name
    // this KWin has.
    function windows() {
        return workspace.windowList ? workspace.windowList() : workspace.clientList();
    }
    var activeKey = "activeWindow" in workspace ? "activeWindow" : "activeClient";

    // KWin writes uuids with braces, its D-Bus interface sometimes without.
    function sameId(window, id) {
        return String(window.internalId).replace(/[{}]/g, "") === String(id).replace(/[{}]/g, "");
    }

    function find(id) {
        var all = windows();
        for (var i = 0; i < all.length; ++i)
            if (sameId(all[i], id))
                return all[i];
        return null;
    }

    function rect(r) {
        return {x: r.x, y: r.y, width: r.width, height: r.height};
    }

    var tasks = {
        // Where the pointer is now (the press that picked the window has just been
        // let go) and where the window's frame and its client are. KWin 6 knows the
        // client of every window; KWin 5 only a Wayland client's surface, and for an
        // X client q_snap asks XWayland about the X window.
        window: function (task) {
            var window = find(task.id);
            if (!window)
                return {found: false};
            return {
                found: true,
                cursor: {x: workspace.cursorPos.x, y: workspace.cursorPos.y},
                frame: rect(window.frameGeometry),
                client: rect(window.clientGeometry || window.bufferGeometry),
                x11Window: (!window.clientGeometry && window.windowId) || 0
            };
        },
        // Minimises every window of process `pid` on the screen; says which, and
        // which of them was active.
        minimise: function () {
            var all = windows();
            var active = workspace[activeKey];
            var result = {windows: [], active: ""};
            for (var i = 0; i < all.length; ++i) {
                var window = all[i];
                if (window.pid !== request.pid || window.minimized || window.deleted || !window.managed)
                    continue;
                if (window === active)
                    result.active = String(window.internalId);
                window.minimized = true;
                if (window.minimized)
                    result.windows.push(String(window.internalId));
            }
            return result;
        },
        // Takes the windows minimised above out of the minimised state and gives the
        // one that was active the focus again, unless one of ours has it already (a
        // box opened meanwhile).
        restore: function (task) {
            for (var i = 0; i < task.windows.length; ++i) {
                var window = find(task.windows[i]);
                if (window)
                    window.minimized = false;
            }
            var current = workspace[activeKey];
            var active = task.active ? find(task.active) : null;
            if (active && !(current && current.pid === request.pid && !current.minimized))
                workspace[activeKey] = active;
            return {};
        }
    };

    next(null);
})();
