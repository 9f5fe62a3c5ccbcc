#include "desktop/x11/WindowTree.h"

#include <vector>

namespace qsnap::x11 {

WindowTree::WindowTree(xcb_connection_t *connection, xcb_window_t root)
    : connection_(connection), root_(root), wmState_(internAtom(connection, "WM_STATE"))
{
}

std::optional<WindowTree::Found> WindowTree::windowAt(QPoint point) const
{
    const std::optional<Found> frame = childAt(root_, point).child;
    if (!frame)
        return std::nullopt;
    // With no window manager nobody sets WM_STATE: the top-level window is the client.
    xcb_window_t client = clientOf(frame->window);
    if (client == 0)
        client = frame->window;
    Level level = childAt(client, point);
    if (!level.parent || !level.parent->inner.contains(point))
        return frame;
    const int border = level.parent->border;
    Found deepest{client, {level.parent->inner.adjusted(-border, -border, border, border), client == frame->window}};
    while (level.child) {
        deepest = *level.child;
        level = childAt(deepest.window, point);
    }
    return deepest;
}

WindowTree::Level WindowTree::childAt(xcb_window_t parent, QPoint point) const
{
    // Sent before the parent's placement is waited for: one round trip for both.
    const auto treeCookie = xcb_query_tree(connection_, parent);
    Level level{placement(parent), std::nullopt};
    const auto tree = fetch(xcb_query_tree_reply, connection_, treeCookie);
    // A child shows only inside its parent: outside it (on the parent's border, or on
    // a title bar beside the client) no child is asked about.
    if (!tree || !level.parent || !level.parent->inner.contains(point))
        return level;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Ask about every child at once: one round trip instead of two per child.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(count);
    std::vector<xcb_get_geometry_cookie_t> geometryCookies(count);
    for (int i = 0; i < count; ++i) {
        attributeCookies[i] = xcb_get_window_attributes(connection_, children[i]);
        geometryCookies[i] = xcb_get_geometry(connection_, children[i]);
    }
    std::vector<XcbReply<xcb_get_window_attributes_reply_t>> attributes(count);
    std::vector<XcbReply<xcb_get_geometry_reply_t>> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = fetch(xcb_get_window_attributes_reply, connection_, attributeCookies[i]);
        geometries[i] = fetch(xcb_get_geometry_reply, connection_, geometryCookies[i]);
    }

    const QPoint origin = level.parent->inner.topLeft();
    // Stacking order is bottom to top: the last child holding the point is on top.
    for (int i = count - 1; i >= 0; --i) {
        const auto &attribute = attributes[i];
        const auto &geometry = geometries[i];
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE
            || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int border = geometry->border_width;
        const QRect outer(origin + QPoint(geometry->x, geometry->y),
                          QSize(geometry->width + 2 * border, geometry->height + 2 * border));
        if (outer.contains(point)) {
            level.child = Found{children[i], {outer, parent == root_}};
            break;
        }
    }
    return level;
}

xcb_window_t WindowTree::clientOf(xcb_window_t frame) const
{
    if (wmState_ == XCB_ATOM_NONE)
        return 0;
    // Level by level, every request of a level sent before the first reply is read:
    // a window manager's frame can hold dozens of windows beside the client.
    std::vector<xcb_window_t> level{frame};
    while (!level.empty()) {
        std::vector<xcb_get_property_cookie_t> stateCookies;
        std::vector<xcb_query_tree_cookie_t> treeCookies;
        for (const xcb_window_t window : level) {
            stateCookies.push_back(xcb_get_property(connection_, 0, window, wmState_, XCB_ATOM_ANY, 0, 0));
            treeCookies.push_back(xcb_query_tree(connection_, window));
        }
        xcb_window_t client = 0;
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            const auto state = fetch(xcb_get_property_reply, connection_, stateCookies[i]);
            const auto tree = fetch(xcb_query_tree_reply, connection_, treeCookies[i]);
            if (client == 0 && state && state->type != XCB_ATOM_NONE)
                client = level[i];
            if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        if (client != 0)
            return client;
        level = std::move(next);
    }
    return 0;
}

std::optional<WindowTree::Placement> WindowTree::placement(xcb_window_t window) const
{
    const auto geometryCookie = xcb_get_geometry(connection_, window);
    const auto originCookie = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    const auto geometry = fetch(xcb_get_geometry_reply, connection_, geometryCookie);
    const auto origin = fetch(xcb_translate_coordinates_reply, connection_, originCookie);
    if (!geometry || !origin)
        return std::nullopt;
    return Placement{QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height), geometry->border_width};
}

std::optional<WindowTree::Location> WindowTree::locate(xcb_window_t window) const
{
    if (window == 0)
        return std::nullopt;
    const auto treeCookie = xcb_query_tree(connection_, window);
    const std::optional<Placement> place = placement(window);
    const auto tree = fetch(xcb_query_tree_reply, connection_, treeCookie);
    if (!place || !tree)
        return std::nullopt;
    const int border = place->border;
    return Location{place->inner.adjusted(-border, -border, border, border), tree->parent == root_};
}

} // namespace qsnap::x11
