#pragma once
// Which window a press at a screen point lands on, and where a window is, found by
// walking the X window tree.
#include "system/XcbSupport.h"

#include <QPoint>
#include <QRect>

#include <optional>

namespace qsnap::x11 {

class WindowTree {
public:
    WindowTree(xcb_connection_t *connection, xcb_window_t root);

    // Where a window is.
    struct Location {
        // The outer rectangle, border included, in root coordinates.
        QRect outer;
        // A child of the root: a window manager's frame, or a client's own top-level
        // window where no window manager runs.
        bool topLevel = false;
    };
    struct Found {
        xcb_window_t window = 0;
        Location location;
    };
    // The window manager's frame when the point is on a title bar or border, the
    // deepest viewable InputOutput window of the client otherwise, with where it is as
    // the walk found it; nothing over the bare root.
    std::optional<Found> windowAt(QPoint point) const;
    // Where a window is, asked in one round trip; nothing when the window is gone.
    std::optional<Location> locate(xcb_window_t window) const;

private:
    // Where a window is: the rectangle inside its border, in root coordinates, and
    // the border's width.
    struct Placement {
        QRect inner;
        int border = 0;
    };
    // One level of the walk: where `parent` is (nothing when it is gone) and the
    // topmost viewable InputOutput child whose outer rectangle holds the point, if any.
    struct Level {
        std::optional<Placement> parent;
        std::optional<Found> child;
    };
    Level childAt(xcb_window_t parent, QPoint point) const;
    // The window carrying WM_STATE at or below `frame`, breadth first; 0 when none.
    xcb_window_t clientOf(xcb_window_t frame) const;
    // Nothing when the window is gone.
    std::optional<Placement> placement(xcb_window_t window) const;

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_atom_t wmState_;
};

} // namespace qsnap::x11
