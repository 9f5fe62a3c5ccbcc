#pragma once
// The desktop services of an X server: q_snap's own windows and the pointer grab over
// the xcb connection Qt opened, the window tree and the screen over one of our own.
#include "desktop/ApplicationWindows.h"
#include "desktop/DesktopServices.h"
#include "desktop/x11/PointerGrab.h"
#include "desktop/x11/ScreenReader.h"
#include "desktop/x11/WindowTree.h"

#include <QPointer>


namespace qsnap {

class X11Desktop final : public DesktopServices {
public:
    // Throws qsnap::Exception when the application does not run on an X server.
    X11Desktop();
    ~X11Desktop() override;
    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;
    void SetCapture(QWidget *window) override;
    void ReleaseCapture() override;
    // The window under the pointer now.
    WindowHandle PickedWindow() override;
    codec::Bitmap GrabWindow(WindowHandle window) override;

private:
    QPoint GetCursorPos();

    xcb_connection_t *connection_;
    xcb_screen_t *screen_;
    // Ours, or Qt's where we cannot have one; it outlives the readers below.
    x11::Connection ownConnection_;
    xcb_connection_t *readerConnection_;
    ApplicationWindows windows_;
    x11::PointerGrab pointerGrab_;
    x11::WindowTree windowTree_;
    x11::ScreenReader screenReader_;
    // The window that holds the capture; restoring the application activates it.
    QPointer<QWidget> captureWindow_;
};

} // namespace qsnap
