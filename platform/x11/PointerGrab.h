#pragma once
// SetCapture over X: an active grab of the pointer on the root window, and a native
// event filter that hands each press of the grab to one widget as a mouse press.
#include "XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

namespace qsnap::x11 {

class PointerGrab final : public QAbstractNativeEventFilter {
public:
    PointerGrab(xcb_connection_t *connection, xcb_window_t root);
    ~PointerGrab() override;
    PointerGrab(const PointerGrab &) = delete;
    PointerGrab &operator=(const PointerGrab &) = delete;

    // Grabs the pointer for `target`; false when another client holds it past the
    // retries. Presses go to `target` until release().
    bool grab(QWidget *target);
    void release();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_cursor_t crosshair_ = XCB_NONE;
    QPointer<QWidget> target_;
    bool filterInstalled_ = false;
};

} // namespace qsnap::x11
