#include "desktop/x11/PointerGrab.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qsnap::x11 {

namespace {

// The cursor font's crosshair glyph and its mask.
constexpr uint16_t CrosshairGlyph = 34;

// Another client's grab (a menu, a drag in progress) usually ends within moments.
constexpr auto GrabPatience = std::chrono::milliseconds(500);
constexpr auto GrabRetryPause = std::chrono::milliseconds(10);

xcb_cursor_t createCrosshair(xcb_connection_t *connection)
{
    const xcb_font_t font = xcb_generate_id(connection);
    const char name[] = "cursor";
    xcb_open_font(connection, font, uint16_t(std::strlen(name)), name);
    const xcb_cursor_t cursor = xcb_generate_id(connection);
    xcb_create_glyph_cursor(connection, cursor, font, font, CrosshairGlyph, CrosshairGlyph + 1, 0, 0, 0, 0xFFFF,
                            0xFFFF, 0xFFFF);
    xcb_close_font(connection, font);
    return cursor;
}

Qt::MouseButton buttonOf(xcb_button_t detail)
{
    switch (detail) {
    case XCB_BUTTON_INDEX_1: return Qt::LeftButton;
    case XCB_BUTTON_INDEX_2: return Qt::MiddleButton;
    case XCB_BUTTON_INDEX_3: return Qt::RightButton;
    default: return Qt::NoButton; // wheel steps and extra buttons are no mouse-down
    }
}

Qt::KeyboardModifiers modifiersOf(uint16_t state)
{
    Qt::KeyboardModifiers modifiers;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1)
        modifiers |= Qt::AltModifier;
    return modifiers;
}

// Caps Lock and, on the usual keyboard maps, Num Lock, in each combination.
constexpr uint16_t LockModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The keys that give Escape on the server's keyboard.
std::vector<xcb_keycode_t> escapeKeys(xcb_connection_t *connection)
{
    constexpr xcb_keysym_t Escape = 0xFF1B; // XK_Escape
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = fetch(xcb_get_keyboard_mapping_reply, connection,
                               xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)));
    std::vector<xcb_keycode_t> keys;
    if (!mapping)
        return keys;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < count && (i + 1) * perKey <= total; ++i)
        if (std::find(symbols + i * perKey, symbols + (i + 1) * perKey, Escape) != symbols + (i + 1) * perKey)
            keys.push_back(xcb_keycode_t(setup->min_keycode + i));
    return keys;
}

} // namespace

PointerGrab::PointerGrab(xcb_connection_t *connection, xcb_window_t root) : connection_(connection), root_(root)
{
}

PointerGrab::~PointerGrab()
{
    // The server frees the cursor by itself once the connection has closed.
    if (crosshair_ != XCB_NONE && applicationConnection() == connection_)
        xcb_free_cursor(connection_, crosshair_);
}

bool PointerGrab::grab(QWidget *target)
{
    if (!filterInstalled_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    if (crosshair_ == XCB_NONE)
        crosshair_ = createCrosshair(connection_);
    const auto deadline = std::chrono::steady_clock::now() + GrabPatience;
    for (;;) {
        // Not owner_events: every press is reported to the root, none reaches the
        // window under the cursor, our own windows included.
        const auto reply = fetch(xcb_grab_pointer_reply, connection_,
                                 xcb_grab_pointer(connection_, 0, root_,
                                                  XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, crosshair_,
                                                  XCB_CURRENT_TIME));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            target_ = target;
            grabEscape();
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(GrabRetryPause);
    }
}

void PointerGrab::grabEscape()
{
    if (!keysKnown_) {
        escapeKeys_ = escapeKeys(connection_);
        keysKnown_ = true;
    }
    // Escape alone, wherever the focus is; every other key goes where it went. Caps
    // Lock and Num Lock do not change it. A combination another client holds already
    // (a window manager's binding) stays that client's.
    for (const xcb_keycode_t key : escapeKeys_)
        for (const uint16_t modifiers : LockModifiers)
            succeeded(connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, key, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC));
}

void PointerGrab::release()
{
    target_.clear();
    for (const xcb_keycode_t key : escapeKeys_)
        for (const uint16_t modifiers : LockModifiers)
            xcb_ungrab_key(connection_, key, root_, modifiers);
    // A round trip: once release() returns the server has let the pointer go, so
    // the next press, from whatever program, reaches the window under the cursor.
    succeeded(connection_, xcb_ungrab_pointer_checked(connection_, XCB_CURRENT_TIME));
}

bool PointerGrab::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!target_ || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        if (key->event != root_ || std::find(escapeKeys_.begin(), escapeKeys_.end(), key->detail) == escapeKeys_.end())
            return false;
        if (type == XCB_KEY_PRESS)
            QCoreApplication::postEvent(target_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return true;
    }
    if (type == XCB_BUTTON_RELEASE)
        return static_cast<const xcb_button_release_event_t *>(message)->event == root_;
    if (type != XCB_BUTTON_PRESS)
        return false;
    const auto *press = static_cast<const xcb_button_press_event_t *>(message);
    if (press->event != root_)
        return false;
    const Qt::MouseButton button = buttonOf(press->detail);
    if (button != Qt::NoButton) {
        // Posted, not sent: the handler runs from the event loop, where it may pause,
        // open dialogs and take the grab down, none of which belongs inside this filter.
        const QPointF global(press->root_x, press->root_y);
        QCoreApplication::postEvent(target_, new QMouseEvent(QEvent::MouseButtonPress, target_->mapFromGlobal(global),
                                                             global, button, button, modifiersOf(press->state)));
    }
    return true;
}

} // namespace qsnap::x11
