// Moves the pointer of a KWin session and clicks, as a user's mouse would, through
// KWin's fake-input protocol. KWin offers it only to programs whose desktop entry
// lists org_kde_kwin_fake_input under X-KDE-Wayland-Interfaces.
//   kwin_fake_pointer    then lines "X Y left|middle|right|escape" on standard input:
//                        a click at X Y, or the pointer moved there and the Escape
//                        key typed; each is answered "done" once KWin has taken it
// The pointer exists while this runs: KWin gives clients a pointer only while some
// pointing device is present, so a device made for one click alone would reach
// KWin's own window pick but no client.
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Globals {
    org_kde_kwin_fake_input *fakeInput = nullptr;
    uint32_t version = 0;
};

void announce(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    // Absolute motion came with version 3, keys with version 4.
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
        globals->version = version < 4 ? version : 4;
        globals->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals->version));
    }
}

void forget(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener{announce, forget};

int buttonCode(const std::string &name)
{
    if (name == "left")
        return BTN_LEFT;
    if (name == "middle")
        return BTN_MIDDLE;
    if (name == "right")
        return BTN_RIGHT;
    return -1;
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_fake_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.fakeInput) {
        std::fprintf(stderr, "kwin_fake_pointer: the compositor offers no fake input to this program\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "q_snap tests", "presses for the tests");
    bool delivered = wl_display_roundtrip(display) >= 0;
    double x = 0;
    double y = 0;
    char name[16];
    while (delivered && std::scanf("%lf %lf %15s", &x, &y, name) == 3) {
        const bool escape = std::strcmp(name, "escape") == 0;
        const int button = buttonCode(name);
        if (escape ? globals.version < 4 : button < 0) {
            std::fprintf(stderr, "kwin_fake_pointer: no button or key \"%s\"\n", name);
            return 2;
        }
        org_kde_kwin_fake_input_pointer_motion_absolute(globals.fakeInput, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
        if (escape) {
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, KEY_ESC, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, KEY_ESC, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            org_kde_kwin_fake_input_button(globals.fakeInput, uint32_t(button), WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(globals.fakeInput, uint32_t(button), WL_POINTER_BUTTON_STATE_RELEASED);
        }
        // Answered once KWin has taken every request above.
        delivered = wl_display_roundtrip(display) >= 0;
        std::printf("done\n");
        std::fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return delivered ? 0 : 1;
}
