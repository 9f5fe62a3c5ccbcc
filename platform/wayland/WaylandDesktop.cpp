#include "WaylandDesktop.h"

#include "Application.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <utility>

namespace qsnap {

void WaylandDesktop::ShowApplicationMinimized()
{
    windows_.putAway(false);
}

void WaylandDesktop::ShowApplicationDefault()
{
    windows_.restore(captureWindow_);
}

void WaylandDesktop::SetCapture(QWidget *window)
{
    captureWindow_ = window;
    if (picking_)
        return; // armed twice: the pick under way serves both
    picked_ = 0;
    try {
        startPick();
    } catch (...) {
        // Nobody may be left with a hidden application that no press can reach.
        ShowApplicationDefault();
        throw;
    }
    picking_ = true;
}

void WaylandDesktop::ReleaseCapture()
{
    if (picking_)
        cancelPick();
    picking_ = false;
}

WindowHandle WaylandDesktop::PickedWindow()
{
    return std::exchange(picked_, 0);
}

void WaylandDesktop::pickEnded(WindowHandle window)
{
    if (!picking_)
        return;
    picking_ = false;
    picked_ = window;
    if (!captureWindow_)
        return;
    // Posted, as the X server's press is: the handler runs from the event loop, not
    // inside the compositor's reply.
    const QPointF origin(0, 0);
    QCoreApplication::postEvent(captureWindow_, new QMouseEvent(QEvent::MouseButtonPress, origin, origin,
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

void WaylandDesktop::pickFailed(std::exception_ptr failure)
{
    if (!picking_)
        return;
    picking_ = false;
    ShowApplicationDefault();
    Application->HandleException(failure);
}

WindowPicture WaylandDesktop::GrabWindow(WindowHandle window)
{
    try {
        return grabPicked(window);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (captureWindow_ && !picking_) {
            // A pick that cannot start again has restored q_snap already; the grab's
            // own failure is the one to report.
            try {
                SetCapture(captureWindow_);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
}

} // namespace qsnap
