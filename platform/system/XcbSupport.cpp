/*
 * Finds or opens the X connection a caller needs, then the screen and atoms on it.
 * applicationConnection borrows Qt's connection, which callers must not close, while
 * connectAlongside returns one that its owner disconnects. Both it and defaultScreenNumber go by
 * DISPLAY.
 */
#include "system/XcbSupport.h"

#include <QGuiApplication>

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qsnap::x11 {

xcb_connection_t *applicationConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

namespace {

// Where a connection's socket leads: two connections to one server lead to the
// same listening socket.
std::string peerAddress(xcb_connection_t *connection)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    // getpeername reports the address's full length even when it had to cut it short, so the
    // length is capped at the buffer.
    return std::string(reinterpret_cast<const char *>(&address), std::min<size_t>(length, sizeof address));
}

} // namespace

Connection connectAlongside(xcb_connection_t *application)
{
    Connection connection(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even on failure, and Connection releases that one too.
    if (xcb_connection_has_error(connection.get()))
        return nullptr;
    const std::string address = peerAddress(connection.get());
    // Two failed lookups would compare equal, hence the separate test for an empty address.
    if (address.empty() || address != peerAddress(application))
        return nullptr;
    return connection;
}

int defaultScreenNumber()
{
    int screenNumber = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
        std::free(host);
    return screenNumber;
}

xcb_screen_t *defaultScreen(xcb_connection_t *connection)
{
    int screenNumber = defaultScreenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screens.rem && screenNumber > 0; --screenNumber)
        xcb_screen_next(&screens);
    // A number past the last screen falls back to the first: with two screens, number 2 uses up
    // the iterator.
    return screens.rem ? screens.data : xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

xcb_atom_t internAtom(xcb_connection_t *connection, std::string_view name)
{
    // The 0 asks the server to create the atom if it does not exist yet.
    const auto reply = fetch(xcb_intern_atom_reply, connection,
                             xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace qsnap::x11
