#include "desktop/wayland/WaylandDesktop.h"

#include "forms/Application.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace qsnap {

void WaylandDesktop::ShowApplicationMinimized()
{
    windows_.putAway();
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

void WaylandDesktop::pickCancelled()
{
    if (!picking_)
        return;
    picking_ = false;
    if (!captureWindow_)
        return ShowApplicationDefault();
    QCoreApplication::postEvent(captureWindow_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

void WaylandDesktop::pickFailed(std::exception_ptr failure)
{
    if (!picking_)
        return;
    picking_ = false;
    ShowApplicationDefault();
    // Over the capture window, shown again: activating it is up to the compositor,
    // and a box with no parent may open beneath it.
    Application->HandleException(failure, captureWindow_);
}

codec::Bitmap WaylandDesktop::GrabWindow(WindowHandle window)
{
    return grabPicked(window);
}

} // namespace qsnap
