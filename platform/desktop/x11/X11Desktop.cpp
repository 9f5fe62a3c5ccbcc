#include "desktop/x11/X11Desktop.h"

#include "desktop/CaptureError.h"

#include <QWidget>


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
      pointerGrab_(connection_, screen_->root), windowTree_(readerConnection_, screen_->root),
      screenReader_(readerConnection_, x11::defaultScreen(readerConnection_))
{
}

X11Desktop::~X11Desktop() = default;

void X11Desktop::ShowApplicationMinimized()
{
    windows_.putAway();
}

void X11Desktop::ShowApplicationDefault()
{
    windows_.restore(captureWindow_);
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
