// Starts a program and reports how long it takes until a window of the given name is
// mapped, waiting on the X server's notifications rather than polling; then its
// resident memory one second after the start. Prints "<milliseconds> <RSS kB>".
// Usage: wait_mapped WINDOW_NAME PROGRAM [ARGUMENTS...]
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

extern char **environ;

namespace {

// A window that has not come after this long will not come.
constexpr int GiveUpMs = 30000;

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T *reply)
{
    return {reply, &std::free};
}

bool named(xcb_connection_t *c, xcb_window_t window, const std::string &name)
{
    const auto property = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr));
    if (!property)
        return false;
    const auto *value = static_cast<const char *>(xcb_get_property_value(property.get()));
    return std::string(value, size_t(xcb_get_property_value_length(property.get()))) == name;
}

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW_NAME PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Top-level windows are created and, without a window manager, mapped as children
    // of the root; each new one is watched itself too, for when a manager reparents it.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    double mappedMs = -1;
    const auto mapped = [&] {
        mappedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
    while (mappedMs < 0) {
        auto event = owned(xcb_poll_for_event(c));
        if (!event) {
            if (xcb_connection_has_error(c) || poll(&connection, 1, GiveUpMs) <= 0)
                break;
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t *>(event.get())->window;
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
            // It may have been mapped before the selection took effect.
            const auto attributes =
                owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED && named(c, window, name))
                mapped();
        } else if (type == XCB_MAP_NOTIFY
                   && named(c, reinterpret_cast<xcb_map_notify_event_t *>(event.get())->window, name)) {
            mapped();
        }
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
    const long rss = residentKb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    std::printf("%.1f %ld\n", mappedMs, rss);
    return mappedMs < 0 ? 1 : 0;
}
