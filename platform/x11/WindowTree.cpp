#include "WindowTree.h"

#include <deque>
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
    if (!clientPlace || !clientPlace->inner.contains(point))
        return frame;
    xcb_window_t deepest = client;
    while (const xcb_window_t child = childAt(deepest, point))
        deepest = child;
    return deepest;
}

xcb_window_t WindowTree::childAt(xcb_window_t parent, QPoint point) const
{
    const auto tree = fetch(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, parent));
    const std::optional<Placement> parentPlace = placement(parent);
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

    const QPoint local = point - parentPlace->inner.topLeft();
    // Stacking order is bottom to top: the last child holding the point is on top.
    for (int i = count - 1; i >= 0; --i) {
        const auto &attribute = attributes[i];
        const auto &geometry = geometries[i];
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE
            || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int border = geometry->border_width;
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
    std::deque<xcb_window_t> pending{frame};
    while (!pending.empty()) {
        const xcb_window_t window = pending.front();
        pending.pop_front();
        const auto state = fetch(xcb_get_property_reply, connection_,
                                 xcb_get_property(connection_, 0, window, wmState_, XCB_ATOM_ANY, 0, 0));
        if (state && state->type != XCB_ATOM_NONE)
            return window;
        if (const auto tree = fetch(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, window))) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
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

std::optional<QRect> WindowTree::outerRect(xcb_window_t window) const
{
    const std::optional<Placement> place = window != 0 ? placement(window) : std::nullopt;
    if (!place)
        return std::nullopt;
    const int border = place->border;
    return place->inner.adjusted(-border, -border, border, border);
}

bool WindowTree::isTopLevel(xcb_window_t window) const
{
    const auto tree = fetch(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, window));
    return tree && tree->parent == root_;
}

} // namespace qsnap::x11
