// From the press to the capture window on the screen, as a user sees it. An X client
// of ours shows a patterned window of another program, arms q_snap's capture with a
// press on its camera button, presses on the window through XTest and waits on the
// server's events: the main window mapped again (MapNotify), then its picture painted
// (Damage notifications, after each of which the main window's pixels are read until
// a capture window shows the pattern at its final extent). Timed for the first grab
// of a q_snap session and for later ones.
// Beside it, the floor in the same run: the 200 ms pause, a read through a kept
// MIT-SHM segment of the same window, and a minimal Qt window (empty_mdi_window)
// coming back with an empty MDI child, timed the same way.
// Usage: capture_e2e QSNAP EMPTY_MDI_WINDOW WIDTHxHEIGHT... Run inside an X session
// with a window manager: bench/parts/capture.sh starts one.
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Sessions = 5;        // q_snap started afresh: one first grab each
constexpr int GrabsPerSession = 4; // the first and three later ones
constexpr int EmptyChildRuns = 9;
constexpr int FloorReads = 21;
constexpr double PauseMs = 200;
// Nothing painted for this long: the picture is final.
constexpr int QuietMs = 400;
constexpr int GiveUpMs = 10000;
// The camera button, from the main window's client area: left of the toolbar, below the menu bar.
constexpr int CameraX = 25, CameraY = 45;
constexpr uint32_t EmptyChildPixel = 0x123456;

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T *reply)
{
    return {reply, &std::free};
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The target's pixel at (x, y): every pixel up to 2048 by 2048 differs, and none is
// a colour a toolkit draws with (blue between 0x80 and 0xBF, red and green the low bits).
uint32_t patternPixel(int x, int y)
{
    return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | (0x80 | (x >> 8 & 7) | (y >> 8 & 7) << 3);
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class Display {
public:
    Display() : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        for (xcb_extension_t *extension : {&xcb_damage_id, &xcb_test_id, &xcb_shm_id}) {
            const xcb_query_extension_reply_t *present = xcb_get_extension_data(c_, extension);
            if (!present || !present->present)
                return;
        }
        owned(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        damageEvent_ = xcb_get_extension_data(c_, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root(), XCB_CW_EVENT_MASK, &mask);
        usable_ = screen_->root_depth == 24;
    }
    ~Display() { xcb_disconnect(c_); }

    bool usable() const { return usable_; }
    xcb_connection_t *connection() const { return c_; }
    xcb_window_t root() const { return screen_->root; }
    void sync() { owned(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // A managed top-level window named `name` showing the pattern, mapped and framed.
    xcb_window_t showTarget(int width, int height, const char *name)
    {
        const xcb_pixmap_t pattern = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen_->root_depth, pattern, root(), uint16_t(width), uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pattern, 0, nullptr);
        constexpr int Band = 32;
        std::vector<uint32_t> rows(size_t(width) * Band);
        for (int top = 0; top < height; top += Band) {
            const int count = std::min(Band, height - top);
            for (int y = 0; y < count; ++y)
                for (int x = 0; x < width; ++x)
                    rows[size_t(y) * width + x] = patternPixel(x, top + y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pattern, gc, uint16_t(width), uint16_t(count), 0,
                          int16_t(top), 0, screen_->root_depth, uint32_t(size_t(width) * count * 4),
                          reinterpret_cast<const uint8_t *>(rows.data()));
        }
        xcb_free_gc(c_, gc);
        const xcb_window_t window = xcb_generate_id(c_);
        const uint32_t values[] = {pattern, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root(), 0, 0, uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
                          values);
        xcb_free_pixmap(c_, pattern);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(name)), name);
        xcb_map_window(c_, window);
        waitFor([&](const xcb_generic_event_t *event) {
            return (event->response_type & 0x7F) == XCB_MAP_NOTIFY
                   && reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == window;
        });
        // Pressed where the window manager has put it: framed, then left in place.
        const auto framedBy = Clock::now() + std::chrono::milliseconds(GiveUpMs);
        while (Clock::now() < framedBy) {
            const auto tree = owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
            if (tree && tree->parent != root())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sync();
        return window;
    }

    Rect rectOf(xcb_window_t window)
    {
        const auto geometry = owned(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        const auto origin =
            owned(xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root(), 0, 0), nullptr));
        if (!geometry || !origin)
            return {};
        return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }

    // The first event for which `wanted` holds, within `timeoutMs`; earlier ones go
    // to `other` (or are dropped).
    bool waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted, int timeoutMs = GiveUpMs,
                 const std::function<void(const xcb_generic_event_t *)> &other = {})
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd connection{xcb_get_file_descriptor(c_), POLLIN, 0};
        for (;;) {
            auto event = owned(xcb_poll_for_event(c_));
            if (event) {
                if (wanted(event.get()))
                    return true;
                if (other)
                    other(event.get());
                continue;
            }
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0 || xcb_connection_has_error(c_) || poll(&connection, 1, left) <= 0)
                return false;
        }
    }

    // The top-level window named `name` once it is mapped; watched for its mapping
    // and its painting from then on.
    xcb_window_t waitMapped(const std::string &name)
    {
        xcb_window_t found = 0;
        waitFor([&](const xcb_generic_event_t *event) {
            const uint8_t type = event->response_type & 0x7F;
            xcb_window_t window = 0;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation, for when a window manager reparents it.
                window = reinterpret_cast<const xcb_create_notify_event_t *>(event)->window;
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
                // It may have been mapped before the selection took effect.
                const auto attributes =
                    owned(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
                if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
                    return false;
            } else if (type == XCB_MAP_NOTIFY) {
                window = reinterpret_cast<const xcb_map_notify_event_t *>(event)->window;
            }
            if (!window || nameOf(window) != name)
                return false;
            found = window;
            return true;
        });
        return found;
    }

    std::string nameOf(xcb_window_t window)
    {
        const auto property = owned(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr));
        if (!property)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(property.get())),
                           size_t(xcb_get_property_value_length(property.get())));
    }

    bool isDamage(const xcb_generic_event_t *event) const { return (event->response_type & 0x7F) == damageEvent_; }

    void press(int x, int y)
    {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), int16_t(x), int16_t(y), 0);
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }

    // Whether another client holds the pointer: the armed capture's grab.
    bool pointerGrabbed()
    {
        const auto reply = owned(xcb_grab_pointer_reply(
            c_, xcb_grab_pointer(c_, 0, root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                 XCB_CURRENT_TIME),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
            sync();
            return false;
        }
        return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    // The pixels of a viewable window, 32 bits each.
    std::vector<uint32_t> pixelsOf(xcb_window_t window, int width, int height)
    {
        const auto image = owned(xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4)
            return {};
        const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
        std::vector<uint32_t> pixels(data, data + size_t(width) * height);
        for (uint32_t &pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    }

    // The median time of reading `rect` of the screen through a segment kept from before.
    double keptSegmentReadMs(Rect rect)
    {
        const size_t size = size_t(rect.width) * rect.height * 4;
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        void *memory = shmat(id, nullptr, 0);
        const uint32_t segment = xcb_generate_id(c_);
        xcb_shm_attach(c_, segment, uint32_t(id), 0);
        sync();
        shmctl(id, IPC_RMID, nullptr);
        std::vector<double> times;
        for (int i = 0; i < FloorReads + 1; ++i) {
            const auto start = Clock::now();
            owned(xcb_shm_get_image_reply(c_,
                                          xcb_shm_get_image(c_, root(), int16_t(rect.x), int16_t(rect.y),
                                                            uint16_t(rect.width), uint16_t(rect.height), ~0u,
                                                            XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                          nullptr));
            if (i > 0) // the first maps the segment's pages
                times.push_back(msSince(start));
        }
        xcb_shm_detach(c_, segment);
        sync();
        shmdt(memory);
        return median(times);
    }

private:
    xcb_connection_t *c_;
    xcb_screen_t *screen_ = nullptr;
    uint8_t damageEvent_ = 0;
    bool usable_ = false;
};

// How much of a picture a window shows: the rectangle, from the first place its
// top-left pixel appears, over which every pixel is the picture's; 0 when none.
long shownArea(const std::vector<uint32_t> &pixels, int width, int height,
               const std::function<uint32_t(int, int)> &picture)
{
    for (int oy = 0; oy < height; ++oy) {
        for (int ox = 0; ox < width; ++ox) {
            if (pixels[size_t(oy) * width + ox] != picture(0, 0))
                continue;
            int w = 0, h = 0;
            while (ox + w < width && pixels[size_t(oy) * width + ox + w] == picture(w, 0))
                ++w;
            while (oy + h < height && pixels[size_t(oy + h) * width + ox] == picture(0, h))
                ++h;
            bool whole = w > 1 && h > 1;
            for (int y = 0; whole && y < h; ++y)
                for (int x = 0; whole && x < w; ++x)
                    whole = pixels[size_t(oy + y) * width + ox + x] == picture(x, y);
            if (whole)
                return long(w) * h;
        }
    }
    return 0;
}

struct Appearance {
    double mappedMs = -1;
    double paintedMs = -1;
};

// After `trigger` (at `start`): when `window` is mapped again and when it shows
// `picture` at the extent it keeps once nothing more is painted.
Appearance watchAppearance(Display &display, xcb_window_t window, Clock::time_point start,
                           const std::function<uint32_t(int, int)> &picture)
{
    xcb_connection_t *c = display.connection();
    Appearance result;
    if (!display.waitFor([&](const xcb_generic_event_t *event) {
            return (event->response_type & 0x7F) == XCB_MAP_NOTIFY
                   && reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == window;
        }))
        return result;
    result.mappedMs = msSince(start);
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    // The extent each read found, and when its reply came: the pixels were on the
    // screen by then.
    std::vector<std::pair<double, long>> reads;
    const auto readNow = [&] {
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        const Rect rect = display.rectOf(window);
        const std::vector<uint32_t> pixels = display.pixelsOf(window, rect.width, rect.height);
        const long area = pixels.empty() ? 0 : shownArea(pixels, rect.width, rect.height, picture);
        reads.emplace_back(msSince(start), area);
    };
    readNow(); // what was painted before the damage was watched
    const auto giveUp = Clock::now() + std::chrono::milliseconds(GiveUpMs);
    while (Clock::now() < giveUp) {
        bool damaged = false;
        const bool more = display.waitFor(
            [&](const xcb_generic_event_t *event) {
                damaged = damaged || display.isDamage(event);
                return damaged;
            },
            QuietMs);
        if (!more && reads.back().second > 0)
            break;
        // Every notification already queued is covered by one read.
        while (auto event = owned(xcb_poll_for_queued_event(c)))
            ;
        if (damaged)
            readNow();
    }
    xcb_damage_destroy(c, damage);
    const long final = reads.back().second;
    if (final > 0)
        for (const auto &[ms, area] : reads)
            if (area == final) {
                result.paintedMs = ms;
                break;
            }
    return result;
}

class Program {
public:
    // Started with its standard input from a pipe of ours and its output dropped.
    explicit Program(const char *path)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>(path), nullptr};
        if (posix_spawn(&pid_, path, &actions, nullptr, argv, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        input_ = fds[1];
    }
    ~Program()
    {
        close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void tell(char command) { (void)!write(input_, &command, 1); }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

bool waitUnmapped(Display &display, xcb_window_t window)
{
    return display.waitFor([&](const xcb_generic_event_t *event) {
        return (event->response_type & 0x7F) == XCB_UNMAP_NOTIFY
               && reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == window;
    });
}

// Lets a freshly mapped window finish its first painting.
void settle(Display &display)
{
    while (display.waitFor([](const xcb_generic_event_t *) { return true; }, QuietMs))
        ;
}

std::vector<double> emptyChildTimes(Display &display, const char *helper)
{
    std::vector<double> times;
    Program program(helper);
    const xcb_window_t window = display.waitMapped("empty_mdi_window");
    if (!window)
        return times;
    settle(display);
    for (int i = 0; i < EmptyChildRuns; ++i) {
        program.tell('m');
        if (!waitUnmapped(display, window))
            break;
        settle(display);
        const auto start = Clock::now();
        program.tell('c');
        const Appearance shown = watchAppearance(display, window, start, [](int, int) { return EmptyChildPixel; });
        if (shown.paintedMs < 0)
            break;
        times.push_back(shown.paintedMs);
    }
    return times;
}

struct Grabs {
    std::vector<double> firstMapped, firstPainted, laterMapped, laterPainted;
    int failed = 0;
};

void grabSession(Display &display, const char *qsnap, Rect target, Grabs &grabs)
{
    Program program(qsnap);
    const xcb_window_t main = display.waitMapped("q_snap");
    if (!main) {
        ++grabs.failed;
        return;
    }
    settle(display);
    for (int grab = 0; grab < GrabsPerSession; ++grab) {
        const Rect mainRect = display.rectOf(main);
        display.press(mainRect.x + CameraX, mainRect.y + CameraY);
        const auto armedBy = Clock::now() + std::chrono::milliseconds(GiveUpMs);
        bool armed = waitUnmapped(display, main);
        while (armed && !display.pointerGrabbed()) {
            armed = Clock::now() < armedBy;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle(display);
        if (!armed) {
            ++grabs.failed;
            return;
        }
        const auto start = Clock::now();
        display.press(target.x + target.width / 2, target.y + target.height / 2);
        const Appearance shown = watchAppearance(display, main, start, patternPixel);
        if (shown.paintedMs < 0) {
            ++grabs.failed;
            return;
        }
        (grab == 0 ? grabs.firstMapped : grabs.laterMapped).push_back(shown.mappedMs);
        (grab == 0 ? grabs.firstPainted : grabs.laterPainted).push_back(shown.paintedMs);
        settle(display);
    }
}

void benchSize(Display &display, const char *qsnap, const char *helper, int width, int height)
{
    const xcb_window_t target = display.showTarget(width, height, "capture_target");
    const Rect rect = display.rectOf(target);
    std::printf("%dx%d window\n", width, height);
    const double readMs = display.keptSegmentReadMs(rect);
    const double childMs = median(emptyChildTimes(display, helper));
    Grabs grabs;
    for (int session = 0; session < Sessions; ++session)
        grabSession(display, qsnap, rect, grabs);
    xcb_destroy_window(display.connection(), target);
    display.sync();
    if (childMs < 0) {
        std::printf("  the empty MDI child never showed: no floor\n");
        return;
    }
    const double floorMs = PauseMs + readMs + childMs;
    std::printf("  floor: pause %.0f ms + kept-segment read %.2f ms + empty MDI child shown %.1f ms = %.1f ms\n",
                PauseMs, readMs, childMs, floorMs);
    if (grabs.failed)
        std::printf("  (%d grabs never showed their picture and are left out)\n", grabs.failed);
    const auto line = [&](const char *which, const std::vector<double> &mapped, const std::vector<double> &painted) {
        if (painted.empty())
            return;
        const auto [low, high] = std::minmax_element(painted.begin(), painted.end());
        std::printf("  %-12s press to mapped %6.1f ms, to painted %6.1f ms (%.1f to %.1f, %zu runs): floor %+.1f ms "
                    "(target <= +30)\n",
                    which, median(mapped), median(painted), *low, *high, painted.size(), median(painted) - floorMs);
    };
    line("first grab", grabs.firstMapped, grabs.firstPainted);
    line("later grabs", grabs.laterMapped, grabs.laterPainted);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s QSNAP EMPTY_MDI_WINDOW WIDTHxHEIGHT...\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Display display;
    if (!display.usable()) {
        std::fprintf(stderr, "capture_e2e needs an X display of depth 24 with DAMAGE, XTEST and MIT-SHM\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            benchSize(display, argv[1], argv[2], width, height);
    }
    return 0;
}
