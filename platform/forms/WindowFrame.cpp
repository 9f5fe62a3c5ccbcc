#include "forms/WindowFrame.h"

#include "system/XcbSupport.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace qsnap {

namespace {

// A window manager that offers the request answers it as soon as it runs, which on a
// busy machine can take a good part of a second. The wait ends at the answer; this
// bound only matters for one that never answers, and such a one is not asked again.
constexpr auto AnswerPatience = std::chrono::seconds(3);
constexpr auto AskAgainPause = std::chrono::milliseconds(2);
bool windowManagerSilent = false;

bool windowManagerOffers(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t request)
{
    const xcb_atom_t supported = x11::internAtom(connection, "_NET_SUPPORTED");
    const auto reply = x11::fetch(xcb_get_property_reply, connection,
                                  xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const auto *end = atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t);
    return std::find(atoms, end, request) != end;
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> frameExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents)
{
    const auto reply = x11::fetch(xcb_get_property_reply, connection,
                                  xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4));
    if (!reply || reply->format != 32 || reply->value_len != 4)
        return std::nullopt;
    const auto *sides = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

} // namespace

QMargins expectedFrameMargins(QWidget *window)
{
    xcb_connection_t *connection = x11::applicationConnection();
    if (!connection)
        return {};
    // Makes the native window with the type and hints the frame depends on; it is
    // not shown yet.
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = x11::defaultScreen(connection)->root;
    const xcb_atom_t request = x11::internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (windowManagerSilent || !windowManagerOffers(connection, root, request))
        return {};
    const xcb_atom_t extents = x11::internAtom(connection, "_NET_FRAME_EXTENTS");

    // The window manager answers by setting _NET_FRAME_EXTENTS on the window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + AnswerPatience;
    do {
        if (const std::optional<QMargins> margins = frameExtents(connection, id, extents))
            return *margins;
        std::this_thread::sleep_for(AskAgainPause);
    } while (std::chrono::steady_clock::now() < deadline);
    windowManagerSilent = true;
    return {};
}

} // namespace qsnap
