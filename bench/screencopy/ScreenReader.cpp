// Reads rectangles of a wlroots compositor's first output through wlr-screencopy, for
// the sway benchmark: one connection kept open, so that a read costs the compositor's
// next frame, not a process start (grim's read is 90 ms and more on a loaded machine).
//
//   X Y WIDTH HEIGHT   (output-local coordinates at scale 1)
//
// For each line it prints "WIDTH HEIGHT STRIDE FORMAT YINVERT" (FORMAT as wl_shm names
// it) and then the rows, or "failed"; it ends at the end of its input.
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

struct Globals {
    wl_shm *shm = nullptr;
    wl_output *output = nullptr;
    zwlr_screencopy_manager_v1 *manager = nullptr;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0)
        globals->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_output_interface.name) == 0 && !globals->output)
        globals->output = static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_screencopy_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

struct Frame {
    uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    bool offered = false, ready = false, failed = false;
};

void offered(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width, uint32_t height, uint32_t stride)
{
    auto *frame = static_cast<Frame *>(data);
    *frame = Frame{format, width, height, stride, 0, true};
}
void flags(void *data, zwlr_screencopy_frame_v1 *, uint32_t value) { static_cast<Frame *>(data)->flags = value; }
void ready(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t)
{
    static_cast<Frame *>(data)->ready = true;
}
void failed(void *data, zwlr_screencopy_frame_v1 *) { static_cast<Frame *>(data)->failed = true; }

const zwlr_screencopy_frame_v1_listener frameListener = {offered, flags, ready, failed, nullptr, nullptr, nullptr};

// A shared-memory buffer, kept while reads ask for the same shape.
struct Buffer {
    wl_buffer *buffer = nullptr;
    void *pixels = nullptr;
    size_t size = 0;
    uint32_t format = 0, width = 0, height = 0, stride = 0;

    void release()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            munmap(pixels, size);
        *this = Buffer();
    }
    bool fit(wl_shm *shm, const Frame &frame)
    {
        if (buffer && frame.format == format && frame.width == width && frame.height == height && frame.stride == stride)
            return true;
        release();
        size = size_t(frame.stride) * frame.height;
        const int fd = memfd_create("screen-reader", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
            if (fd >= 0)
                close(fd);
            return false;
        }
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int32_t(size));
        close(fd);
        if (pixels == MAP_FAILED) {
            pixels = nullptr;
            wl_shm_pool_destroy(pool);
            return false;
        }
        buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(frame.width), int32_t(frame.height), int32_t(frame.stride),
                                           frame.format);
        wl_shm_pool_destroy(pool);
        format = frame.format;
        width = frame.width;
        height = frame.height;
        stride = frame.stride;
        return true;
    }
};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "screen-reader: no Wayland display\n";
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.shm || !globals.output || !globals.manager) {
        std::cerr << "screen-reader: the compositor offers no wlr-screencopy\n";
        return 1;
    }
    Buffer buffer;
    std::string line;
    while (std::getline(std::cin, line)) {
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(line.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4 || width <= 0 || height <= 0) {
            std::fputs("failed\n", stdout);
            std::fflush(stdout);
            continue;
        }
        Frame frame;
        zwlr_screencopy_frame_v1 *copy =
            zwlr_screencopy_manager_v1_capture_output_region(globals.manager, 0, globals.output, x, y, width, height);
        zwlr_screencopy_frame_v1_add_listener(copy, &frameListener, &frame);
        bool ok = true;
        while (ok && !frame.offered && !frame.failed)
            ok = wl_display_dispatch(display) >= 0;
        if (ok && frame.offered && buffer.fit(globals.shm, frame)) {
            zwlr_screencopy_frame_v1_copy(copy, buffer.buffer);
            while (ok && !frame.ready && !frame.failed)
                ok = wl_display_dispatch(display) >= 0;
        }
        zwlr_screencopy_frame_v1_destroy(copy);
        if (!ok)
            return 1;
        if (!frame.ready) {
            std::fputs("failed\n", stdout);
        } else {
            std::fprintf(stdout, "%u %u %u %u %d\n", buffer.width, buffer.height, buffer.stride, buffer.format,
                         (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) ? 1 : 0);
            std::fwrite(buffer.pixels, 1, buffer.size, stdout);
        }
        std::fflush(stdout);
    }
    buffer.release();
    wl_display_disconnect(display);
    return 0;
}
