#pragma once
// Small pieces every xcb user here needs: replies and errors owned by a smart
// pointer, the application's connection and the screen it draws on.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace qsnap::x11 {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
// xcb hands out replies and errors allocated with malloc.
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The reply to a request, or null when the server answered with an error. The error
// is taken here, so it never reaches Qt's event queue as a warning.
template <class Reply, class Cookie>
XcbReply<Reply> fetch(Reply *(*replyOf)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                      xcb_connection_t *connection, Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    XcbReply<Reply> reply(replyOf(connection, cookie, &error));
    std::free(error);
    return reply;
}

// Waits for a checked request; true when the server carried it out. Its error, like
// fetch()'s, is owned here and never reaches Qt's event queue.
inline bool succeeded(xcb_connection_t *connection, xcb_void_cookie_t cookie)
{
    return !XcbReply<xcb_generic_error_t>(xcb_request_check(connection, cookie));
}

struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The connection Qt's xcb platform opened; null on any other platform.
xcb_connection_t *applicationConnection();
// A connection of our own to the X server `application` talks to, for requests whose
// answers we wait for: on Qt's connection, Qt's event thread reads each answer and
// hands it over, which makes every round trip several times slower. Null when the
// server takes no more clients, or DISPLAY names another server than Qt's.
Connection connectAlongside(xcb_connection_t *application);
// The screen DISPLAY names, as xcb_connect chose it for Qt's windows.
int defaultScreenNumber();
xcb_screen_t *defaultScreen(xcb_connection_t *connection);

xcb_atom_t internAtom(xcb_connection_t *connection, std::string_view name);

} // namespace qsnap::x11
