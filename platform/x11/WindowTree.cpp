/*
 * Finds the window under a screen point and the outer rectangle of a window by querying the X
 * server. A lookup goes from the root to the top-level frame, from there to the client marked with
 * WM_STATE, and then down through the children holding the point. Windows can vanish between
 * requests, so a missing reply counts as no window, not as an error. Requests are sent in batches
 * before their replies are awaited, which keeps the number of round trips low.
 */
#include "WindowTree.h"

#include <vector>

namespace qsnap::x11 {

WindowTree::WindowTree(xcb_connection_t *connection, xcb_window_t root)
    : connection_(connection), root_(root), wmState_(internAtom(connection, "WM_STATE"))
{
}

xcb_window_t WindowTree::windowAt(QPoint point) const
{
    const xcb_window_t frame = childAt(root_, point);
    if (frame == 0)
        return 0;
    // With no window manager nobody sets WM_STATE: the top-level window is the client.
    xcb_window_t client = clientOf(frame);
    if (client == 0)
        client = frame;
    const std::optional<Placement> clientPlace = placement(client);
    // A point inside the frame but outside the client is on the title bar or border. A client that
    // has just vanished also ends up here.
    if (!clientPlace || !clientPlace->inner.contains(point))
        return frame;
    xcb_window_t deepest = client;
    // Goes one level down per turn; a window without a fitting child, or one gone meanwhile, ends
    // the descent at the last window found.
    while (const xcb_window_t child = childAt(deepest, point))
        deepest = child;
    return deepest;
}

xcb_window_t WindowTree::childAt(xcb_window_t parent, QPoint point) const
{
    // Sent before the parent's placement is waited for: one round trip for both.
    const auto treeCookie = xcb_query_tree(connection_, parent);
    const std::optional<Placement> parentPlace = placement(parent);
    const auto tree = fetch(xcb_query_tree_reply, connection_, treeCookie);
    if (!tree || !parentPlace)
        return 0;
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

    // Child positions count from the inside corner of the parent: point (300, 200) in a parent at
    // (100, 50) becomes (200, 150).
    const QPoint local = point - parentPlace->inner.topLeft();
    // Stacking order is bottom to top: the last child holding the point is on top.
    for (int i = count - 1; i >= 0; --i) {
        const auto &attribute = attributes[i];
        const auto &geometry = geometries[i];
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE
            || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int border = geometry->border_width;
        // X gives the position of the border's outer corner but the size without the border: width
        // 100 with border 2 covers 104.
        const QRect outer(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        if (outer.contains(local))
            return children[i];
    }
    return 0;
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
            // A length of 0 transfers no value; the reply's type alone tells whether the property
            // exists.
            stateCookies.push_back(xcb_get_property(connection_, 0, window, wmState_, XCB_ATOM_ANY, 0, 0));
            treeCookies.push_back(xcb_query_tree(connection_, window));
        }
        xcb_window_t client = 0;
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            const auto state = fetch(xcb_get_property_reply, connection_, stateCookies[i]);
            const auto tree = fetch(xcb_query_tree_reply, connection_, treeCookies[i]);
            // The first match in the level wins, but the loop goes on so that the replies already
            // requested are all collected.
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
    // Geometry is relative to the parent, which may be a frame, so the root position comes from
    // translating the window's inside corner.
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
    // An inner rectangle at (102, 52) of 800 x 600 with border 2 becomes (100, 50) of 804 x 604.
    return Location{place->inner.adjusted(-border, -border, border, border), tree->parent == root_};
}

} // namespace qsnap::x11
