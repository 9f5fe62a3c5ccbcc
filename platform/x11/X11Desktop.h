#pragma once
// The desktop services of an X server, over the xcb connection Qt opened.
#include "DesktopServices.h"
#include "x11/ApplicationWindows.h"
#include "x11/PointerGrab.h"
#include "x11/ScreenReader.h"
#include "x11/WindowTree.h"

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
    QPoint GetCursorPos() override;
    WindowHandle WindowFromPoint(QPoint point) override;
    std::optional<QRect> GetWindowRect(WindowHandle window) override;
    codec::Bitmap ReadScreen(QRect rect) override;

    bool readsThroughSharedMemory() const { return screenReader_.sharesMemory(); }

private:
    xcb_connection_t *connection_;
    xcb_screen_t *screen_;
    x11::ApplicationWindows windows_;
    x11::PointerGrab pointerGrab_;
    x11::WindowTree windowTree_;
    x11::ScreenReader screenReader_;
    // The window that holds the capture; restoring the application activates it.
    QPointer<QWidget> captureWindow_;
};

} // namespace qsnap
