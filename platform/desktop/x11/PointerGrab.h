#pragma once
// SetCapture over X: an active grab of the pointer on the root window, and a native
// event filter that hands each press of the grab to one widget as a mouse press.
// Escape is taken too, and handed over as the key: it calls the capture off.
#include "system/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace qsnap::x11 {

class PointerGrab final : public QAbstractNativeEventFilter {
public:
    PointerGrab(xcb_connection_t *connection, xcb_window_t root);
    ~PointerGrab() override;
    PointerGrab(const PointerGrab &) = delete;
    PointerGrab &operator=(const PointerGrab &) = delete;

    // Grabs the pointer and the Escape key for `target`; false when another client
    // holds the pointer past the retries. Presses and Escape go to `target` until
    // release().
    bool grab(QWidget *target);
    void release();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void grabEscape();

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_cursor_t crosshair_ = XCB_NONE;
    std::vector<xcb_keycode_t> escapeKeys_;
    bool keysKnown_ = false;
    QPointer<QWidget> target_;
    bool filterInstalled_ = false;
};

} // namespace qsnap::x11
