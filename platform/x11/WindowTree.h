#pragma once
// Which window a press at a screen point lands on, and where a window is, found by
// walking the X window tree.
#include "XcbSupport.h"

#include <QPoint>
#include <QRect>

#include <optional>

namespace qsnap::x11 {

class WindowTree {
public:
    WindowTree(xcb_connection_t *connection, xcb_window_t root);

    // The window manager's frame when the point is on a title bar or border, the
    // deepest viewable InputOutput window of the client otherwise; 0 over the bare root.
    xcb_window_t windowAt(QPoint point) const;
    // Where a window is, asked in one round trip; nothing when the window is gone.
    struct Location {
        // The outer rectangle, border included, in root coordinates.
        QRect outer;
        // A child of the root: a window manager's frame, or a client's own top-level
        // window where no window manager runs.
        bool topLevel = false;
    };
    std::optional<Location> locate(xcb_window_t window) const;

private:
    // The topmost viewable InputOutput child of `parent` whose outer rectangle holds
    // `point` (in root coordinates); 0 when none does.
    xcb_window_t childAt(xcb_window_t parent, QPoint point) const;
    // The window carrying WM_STATE at or below `frame`, breadth first; 0 when none.
    xcb_window_t clientOf(xcb_window_t frame) const;
    // Where a window is: the rectangle inside its border, in root coordinates, and
    // the border's width; nothing when the window is gone.
    struct Placement {
        QRect inner;
        int border = 0;
    };
    std::optional<Placement> placement(xcb_window_t window) const;

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_atom_t wmState_;
};

} // namespace qsnap::x11
