#pragma once
// What every Wayland desktop shares: no client may grab the pointer or ask where
// it is, so the compositor (or a helper program speaking its protocols) picks the
// window with the user's press, and the press reaches the capture window once the
// pick is known. Each compositor family says how it picks and reads pixels.
#include "desktop/ApplicationWindows.h"
#include "desktop/DesktopServices.h"

#include <QPointer>

#include <exception>

namespace qsnap {

class WaylandDesktop : public DesktopServices {
public:
    // Our windows are hidden, not minimised: a Wayland client cannot take its own
    // window out of the minimised state, and sway ignores minimising altogether.
    void ShowApplicationMinimized() override;
    void ShowApplicationDefault() override;
    void SetCapture(QWidget *window) override;
    void ReleaseCapture() override;
    // The window the last pick found, once: a later press without a pick finds none.
    WindowHandle PickedWindow() override;
    codec::Bitmap GrabWindow(WindowHandle window) final;

protected:
    // Starts the compositor's pick and returns at once; throws qsnap::Exception when
    // it cannot start. The pick ends in pickEnded() or pickFailed().
    virtual void startPick() = 0;
    // Drops a pick that has not ended; its answer, if one still comes, is ignored.
    virtual void cancelPick() = 0;

    // The press picked `window` (0: none, as on the bare desktop).
    void pickEnded(WindowHandle window);
    // The user called the pick off (Escape): it reaches the capture window as the
    // key, as the X server's grab hands it over.
    void pickCancelled();
    // The compositor refused the pick or it broke off: q_snap comes back and the
    // failure goes to the default error report.
    void pickFailed(std::exception_ptr failure);
    // What the screen shows of the picked window now (GrabWindow's contract).
    virtual codec::Bitmap grabPicked(WindowHandle window) = 0;

private:
    ApplicationWindows windows_;
    // The window the press goes to; restoring the application activates it.
    QPointer<QWidget> captureWindow_;
    bool picking_ = false;
    WindowHandle picked_ = 0;
};

} // namespace qsnap
