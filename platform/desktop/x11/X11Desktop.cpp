#include "desktop/x11/X11Desktop.h"

#include "desktop/CaptureError.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace qsnap {

namespace {

xcb_connection_t *requireConnection()
{
    xcb_connection_t *connection = x11::applicationConnection();
    if (!connection || xcb_connection_has_error(connection))
        throw ECaptureError::noXServer();
    return connection;
}

} // namespace

X11Desktop::X11Desktop()
    : connection_(requireConnection()), screen_(x11::defaultScreen(connection_)),
      ownConnection_(x11::connectAlongside(connection_)),
      readerConnection_(ownConnection_ ? ownConnection_.get() : connection_),
      managerSelection_(x11::internAtom(connection_, "WM_S" + std::to_string(x11::defaultScreenNumber()))),
      pointerGrab_(connection_, screen_->root), windowTree_(readerConnection_, screen_->root),
      screenReader_(readerConnection_, x11::defaultScreen(readerConnection_))
{
}

X11Desktop::~X11Desktop() = default;

bool X11Desktop::windowManagerRunning() const
{
    // ICCCM: a window manager owns the WM_Sn selection of the screen it manages.
    const auto owner = x11::fetch(xcb_get_selection_owner_reply, connection_,
                                  xcb_get_selection_owner(connection_, managerSelection_));
    return owner && owner->owner != XCB_NONE;
}

void X11Desktop::ShowApplicationMinimized()
{
    windows_.putAway(windowManagerRunning());
}

void X11Desktop::ShowApplicationDefault()
{
    // A window manager may show an iconified window again with an animation: openbox
    // moves the frame up from the bottom of the screen for 0.15 s, and a click there in
    // that time lands on whatever is under it. Withdrawn first, our windows come back as
    // new ones, which a window manager puts where they were at once.
    if (windowManagerRunning())
        for (QWidget *window : windows_.windows())
            if (window->isMinimized())
                withdrawIconified(xcb_window_t(window->winId()));
    windows_.restore(captureWindow_);
}

void X11Desktop::withdrawIconified(xcb_window_t window)
{
    // ICCCM: WM_HINTS is nine CARD32s; StateHint in the first says the third, the
    // state to show the window in when it is mapped, is given. Qt maps the window
    // before it rewrites the hints, so the window manager would find it iconic.
    constexpr uint32_t HintsLength = 9;
    constexpr uint32_t StateHint = 1u << 1;
    constexpr uint32_t NormalState = 1;
    std::array<uint32_t, HintsLength> hints{};
    const auto old = x11::fetch(xcb_get_property_reply, connection_,
                                xcb_get_property(connection_, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0,
                                                 HintsLength));
    if (old && old->format == 32) {
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(old.get()));
        std::copy_n(values, std::min<size_t>(HintsLength, size_t(xcb_get_property_value_length(old.get())) / 4),
                    hints.begin());
    }
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        HintsLength, hints.data());
    // Withdrawn as ICCCM 4.1.4 says: unmapped, and a synthetic UnmapNotify to the root,
    // since an iconified window is unmapped already and the server reports nothing.
    xcb_unmap_window(connection_, window);
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = screen_->root;
    unmap.window = window;
    char event[32] = {};
    std::memcpy(event, &unmap, sizeof unmap);
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, event);
    xcb_flush(connection_);
}

void X11Desktop::SetCapture(QWidget *window)
{
    captureWindow_ = window;
    if (pointerGrab_.grab(window))
        return;
    // Nobody may be left with a minimised application that no press can reach.
    ShowApplicationDefault();
    throw ECaptureError::pointerTaken();
}

void X11Desktop::ReleaseCapture()
{
    pointerGrab_.release();
}

WindowHandle X11Desktop::PickedWindow()
{
    // Nobody waits for events on our own connection, but some go to every client
    // (MappingNotify): dropped here, they do not pile up.
    if (ownConnection_)
        while (x11::XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(readerConnection_)})
            ;
    const std::optional<x11::WindowTree::Found> found = windowTree_.windowAt(GetCursorPos());
    if (!found)
        return 0;
    // What its picture needs is made during the pause before the grab.
    screenReader_.prepare(found->location.outer);
    return found->window;
}

codec::Bitmap X11Desktop::GrabWindow(WindowHandle window)
{
    // A window that went away during the pause has no rectangle: the picture stays empty.
    const std::optional<x11::WindowTree::Location> location = windowTree_.locate(window);
    if (!location || location->outer.isEmpty())
        return {};
    return screenReader_.read(location->outer);
}

QPoint X11Desktop::GetCursorPos()
{
    const auto pointer = x11::fetch(xcb_query_pointer_reply, readerConnection_,
                                    xcb_query_pointer(readerConnection_, screen_->root));
    return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
}

} // namespace qsnap
