#pragma once
// The desktop services of an X server: q_snap's own windows and the pointer grab over
// the xcb connection Qt opened, the window tree and the screen over one of our own.
#include "ApplicationWindows.h"
#include "DesktopServices.h"
#include "x11/PointerGrab.h"
#include "x11/ScreenReader.h"
#include "x11/WindowTree.h"

#include <QPointer>

#include <optional>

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
    WindowPicture GrabWindow(WindowHandle window) override;

    // The steps of the pick.
    QPoint GetCursorPos();
    // The window manager's frame when `point` is on a title bar or border, otherwise
    // the deepest mapped window of the client there; 0 over the bare root.
    WindowHandle WindowFromPoint(QPoint point);
    // The outer rectangle in screen coordinates; nothing when the window is gone.
    std::optional<QRect> GetWindowRect(WindowHandle window);
    // What the screen shows inside `rect`, in the screen's pixel format; parts off
    // the screen are black. Throws EOutOfResources when no bitmap of that size can be made.
    codec::Bitmap ReadScreen(QRect rect);

    bool readsThroughSharedMemory() const { return screenReader_.sharesMemory(); }

private:
    bool windowManagerRunning() const;
    // Takes an iconified window of ours out of the window manager's hands, marked to be
    // shown normal when it is mapped again.
    void withdrawIconified(xcb_window_t window);

    xcb_connection_t *connection_;
    xcb_screen_t *screen_;
    // Ours, or Qt's where we cannot have one; it outlives the readers below.
    x11::Connection ownConnection_;
    xcb_connection_t *readerConnection_;
    xcb_atom_t managerSelection_;
    ApplicationWindows windows_;
    x11::PointerGrab pointerGrab_;
    x11::WindowTree windowTree_;
    x11::ScreenReader screenReader_;
    // The window that holds the capture; restoring the application activates it.
    QPointer<QWidget> captureWindow_;
};

} // namespace qsnap
