#pragma once
// What the window grab needs of the desktop: minimising and restoring the whole
// application, a pointer grab that sends the next press anywhere to one window, the
// window at a screen point and its on-screen pixels. One implementation talks to the
// X server; tests that have none script their own.
#include "codec/Bitmap.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace qsnap {

using WindowHandle = uint32_t; // 0: no window

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // SW_SHOWMINIMIZED on the application: every visible top-level window of
    // q_snap leaves the screen.
    virtual void ShowApplicationMinimized() = 0;
    // SW_SHOWDEFAULT: each window minimised above is shown again as it was.
    virtual void ShowApplicationDefault() = 0;

    // The next press of any button anywhere on the screen reaches `window` as a
    // mouse-press event. Throws when the pointer cannot be grabbed.
    virtual void SetCapture(QWidget *window) = 0;
    virtual void ReleaseCapture() = 0;

    virtual QPoint GetCursorPos() = 0;
    // The window the press at `point` lands on: the window manager's frame when the
    // point is on a title bar or border, otherwise the deepest mapped window of the
    // client at that point; 0 when there is none.
    virtual WindowHandle WindowFromPoint(QPoint point) = 0;
    // The outer rectangle in screen coordinates; nothing when the window is gone.
    virtual std::optional<QRect> GetWindowRect(WindowHandle window) = 0;
    // What the screen shows inside `rect`, in the screen's pixel format; parts off the
    // screen are black. Throws EOutOfResources when no bitmap of that size can be made.
    virtual codec::Bitmap ReadScreen(QRect rect) = 0;
};

// The services of the running desktop; tests put their own in place.
DesktopServices &Desktop();
void SetDesktop(std::unique_ptr<DesktopServices> services);

} // namespace qsnap
