#pragma once
// What the window grab needs of the desktop: minimising and restoring the whole
// application, and one pick: the next press anywhere picks a window of any program,
// whose on-screen picture is then read. One implementation each for an X server,
// KWin, sway and the wlroots compositors, GNOME Shell (through q_snap's extension)
// and the desktop portal; tests script their own.
#include "codec/Bitmap.h"

#include <cstdint>
#include <memory>

class QWidget;

namespace qsnap {

// A window the desktop picked, as the desktop names it; 0: no window.
using WindowHandle = uint32_t;

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // SW_SHOWMINIMIZED on the application: every visible top-level window of
    // q_snap leaves the screen.
    virtual void ShowApplicationMinimized() = 0;
    // SW_SHOWDEFAULT: each window put away above is shown again as it was.
    virtual void ShowApplicationDefault() = 0;

    // Starts the pick: the next press of any button anywhere on the screen picks a
    // window and then reaches `window` as a mouse-press event. Throws when the pick
    // cannot start; a pick the desktop refuses later restores the application and
    // goes to the default error report.
    virtual void SetCapture(QWidget *window) = 0;
    virtual void ReleaseCapture() = 0;

    // The window the press picked, chosen now: the frame for a press on a title bar
    // or border, else the deepest window of the client at the press; 0 when the
    // press picked none (the bare desktop).
    virtual WindowHandle PickedWindow() = 0;
    // What the screen shows of that window now, in device pixels and the screen's
    // pixel format; parts off the screen are black; empty when the window has gone.
    // Throws EOutOfResources when no bitmap of its size can be made.
    virtual codec::Bitmap GrabWindow(WindowHandle window) = 0;
};

// The services of the running desktop, chosen from the session at the first use;
// tests put their own in place.
DesktopServices &desktop();
void setDesktop(std::unique_ptr<DesktopServices> services);

} // namespace qsnap
