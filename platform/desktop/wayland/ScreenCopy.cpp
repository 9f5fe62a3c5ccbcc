#include "desktop/wayland/ScreenCopy.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/ReadableWait.h"
#include "picture/ScreenBitmap.h"
#include "system/UniqueFd.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>

#include <pixman.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <list>

namespace qsnap::sway {

namespace {

const std::string Desktop = "sway";

// What an output shows where, as its events tell it.
struct Output {
    uint32_t name = 0; // the registry's
    wl_output *output = nullptr;
    zxdg_output_v1 *xdgOutput = nullptr;
    QPoint position;       // wl_output's
    QSize mode;            // device pixels, before the transform
    int32_t scale = 1;     // wl_output's whole-number scale
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    QRect logical;         // xdg-output's; empty without it

    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output()
    {
        if (xdgOutput)
            zxdg_output_v1_destroy(xdgOutput);
        if (output)
            wl_output_destroy(output);
    }

    bool turned() const { return transform & 1; } // 90 or 270 degrees, flipped or not
    QSize upright() const { return turned() ? mode.transposed() : mode; }

    // Its place in logical coordinates. Without xdg-output, as wl_output gives it:
    // right for whole-number scales, which is all a compositor without it has.
    QRect place() const
    {
        if (!logical.isEmpty())
            return logical;
        if (mode.isEmpty())
            return {};
        const int32_t by = std::max(scale, 1);
        return QRect(position, upright() / by);
    }
};

void geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *, const char *,
              int32_t transform)
{
    auto *output = static_cast<Output *>(data);
    output->position = QPoint(x, y);
    output->transform = transform;
}
void mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<Output *>(data)->mode = QSize(width, height);
}
void outputDone(void *, wl_output *) {}
void outputScale(void *data, wl_output *, int32_t factor) { static_cast<Output *>(data)->scale = factor; }

const wl_output_listener OutputListener = {geometry, mode, outputDone, outputScale, nullptr, nullptr};

void logicalPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
    static_cast<Output *>(data)->logical.moveTo(x, y);
}
void logicalSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    static_cast<Output *>(data)->logical.setSize(QSize(width, height));
}
void xdgDone(void *, zxdg_output_v1 *) {}
void xdgName(void *, zxdg_output_v1 *, const char *) {}
void xdgDescription(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener XdgOutputListener = {logicalPosition, logicalSize, xdgDone, xdgName, xdgDescription};

// wl_shm's formats as pixman names the same memory (little-endian).
pixman_format_code_t pixmanFormat(uint32_t format)
{
    switch (format) {
    case WL_SHM_FORMAT_ARGB8888: return PIXMAN_a8r8g8b8;
    case WL_SHM_FORMAT_XRGB8888: return PIXMAN_x8r8g8b8;
    case WL_SHM_FORMAT_ABGR8888: return PIXMAN_a8b8g8r8;
    case WL_SHM_FORMAT_XBGR8888: return PIXMAN_x8b8g8r8;
    case WL_SHM_FORMAT_BGRA8888: return PIXMAN_b8g8r8a8;
    case WL_SHM_FORMAT_BGRX8888: return PIXMAN_b8g8r8x8;
    case WL_SHM_FORMAT_RGBA8888: return PIXMAN_r8g8b8a8;
    case WL_SHM_FORMAT_RGBX8888: return PIXMAN_r8g8b8x8;
    case WL_SHM_FORMAT_ARGB2101010: return PIXMAN_a2r10g10b10;
    case WL_SHM_FORMAT_XRGB2101010: return PIXMAN_x2r10g10b10;
    case WL_SHM_FORMAT_ABGR2101010: return PIXMAN_a2b10g10r10;
    case WL_SHM_FORMAT_XBGR2101010: return PIXMAN_x2b10g10r10;
    case WL_SHM_FORMAT_RGB888: return PIXMAN_r8g8b8;
    case WL_SHM_FORMAT_BGR888: return PIXMAN_b8g8r8;
    case WL_SHM_FORMAT_RGB565: return PIXMAN_r5g6b5;
    case WL_SHM_FORMAT_BGR565: return PIXMAN_b5g6r5;
    default: return pixman_format_code_t(0);
    }
}

// One output's copy: asked for, a buffer given to it, then ready or failed.
struct Frame {
    enum class State { Asked, Copying, Ready, Failed };

    zwlr_screencopy_frame_v1 *frame = nullptr;
    wl_shm *shm = nullptr;
    QRect covers;     // logical coordinates the buffer shows
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool yInverted = false;
    bool overlapping = false; // its output shares logical pixels with another
    State state = State::Asked;
    std::exception_ptr failure; // ours, in a callback where nothing may be thrown
    wl_buffer *buffer = nullptr;
    void *pixels = nullptr;
    size_t size = 0;

    Frame() = default;
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    ~Frame()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            munmap(pixels, size);
    }

    bool done() const { return state == State::Ready || state == State::Failed; }

    // A shared-memory buffer of the shape the compositor asks for.
    void makeBuffer()
    {
        const pixman_format_code_t layout = pixmanFormat(format);
        if (!layout)
            throw ECaptureError::unknownPictureFormat(Desktop);
        // Rows shorter than their pixels would have pixman read past the buffer.
        if (width == 0 || height == 0 || width > uint32_t(INT32_MAX) / 4
            || stride < (uint64_t(width) * PIXMAN_FORMAT_BPP(layout) + 7) / 8 || stride % 4 != 0)
            throw ECaptureError::incompletePicture(Desktop);
        size = screenPixelsSize(stride, int32_t(height));
        const UniqueFd memory(memfd_create("q_snap-screen", MFD_CLOEXEC));
        if (!memory.valid() || ftruncate(memory.get(), off_t(size)) != 0)
            throw EOutOfResources();
        void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
        if (mapped == MAP_FAILED)
            throw EOutOfResources();
        pixels = mapped;
        wl_shm_pool *pool = wl_shm_create_pool(shm, memory.get(), int32_t(size));
        buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(width), int32_t(height), int32_t(stride), format);
        wl_shm_pool_destroy(pool);
    }
};

void frameBuffer(void *data, zwlr_screencopy_frame_v1 *copy, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride)
{
    auto *frame = static_cast<Frame *>(data);
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->stride = stride;
    try {
        frame->makeBuffer();
        zwlr_screencopy_frame_v1_copy(copy, frame->buffer);
        frame->state = Frame::State::Copying;
    } catch (...) {
        frame->failure = std::current_exception();
        frame->state = Frame::State::Failed;
    }
}
void frameFlags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
{
    static_cast<Frame *>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void frameReady(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t)
{
    static_cast<Frame *>(data)->state = Frame::State::Ready;
}
void frameFailed(void *data, zwlr_screencopy_frame_v1 *) { static_cast<Frame *>(data)->state = Frame::State::Failed; }

const zwlr_screencopy_frame_v1_listener FrameListener = {frameBuffer, frameFlags, frameReady, frameFailed,
                                                         nullptr,     nullptr,    nullptr};

enum class Wait { Done, Lost, TimedOut };

ECaptureError lostConnection()
{
    return ECaptureError::grabFailed(Desktop, "sway との接続が切れました。sway が動いているか確かめて、もう一度取り込んでください");
}

ECaptureError silentCompositor(int timeoutMs)
{
    return ECaptureError::grabFailed(Desktop, "sway が " + std::to_string((timeoutMs + 999) / 1000)
                                                  + " 秒たっても画面を渡しません。sway が動いているか確かめて、もう一度取り込んでください");
}

} // namespace

struct ScreenCopy::Connection {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_shm *shm = nullptr;
    zwlr_screencopy_manager_v1 *manager = nullptr;
    zxdg_output_manager_v1 *xdgManager = nullptr;
    std::list<Output> outputs; // the listeners hold their addresses
    bool bound = false;        // a global was announced since the flag was cleared

    explicit Connection(wl_display *connected) : display(connected) {}
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        outputs.clear();
        if (xdgManager)
            zxdg_output_manager_v1_destroy(xdgManager);
        if (manager)
            zwlr_screencopy_manager_v1_destroy(manager);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        wl_display_disconnect(display);
    }

    void describe(Output &output)
    {
        if (xdgManager && !output.xdgOutput) {
            output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgManager, output.output);
            zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
        }
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Connection *>(data);
        self->bound = true;
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm) {
            self->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !self->manager) {
            self->manager = static_cast<zwlr_screencopy_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !self->xdgManager) {
            // Version 2 still ends each description with its own done event.
            self->xdgManager = static_cast<zxdg_output_manager_v1 *>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
            for (Output &output : self->outputs)
                self->describe(output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
            Output &output = self->outputs.emplace_back();
            output.name = name;
            output.output = static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, 2));
            wl_output_add_listener(output.output, &OutputListener, &output);
            self->describe(output);
        }
    }

    // Until every output is known as the compositor has it now: the events waiting,
    // and those of outputs bound meanwhile.
    Wait settle(const QDeadlineTimer &deadline)
    {
        for (;;) {
            bound = false;
            if (const Wait result = roundtrip(deadline); result != Wait::Done || !bound)
                return result;
        }
    }

    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        static_cast<Connection *>(data)->outputs.remove_if([name](const Output &output) { return output.name == name; });
    }

    static constexpr wl_registry_listener RegistryListener = {global, globalRemove};

    // Reads and handles events until `done` holds.
    Wait waitFor(const std::function<bool()> &done, const QDeadlineTimer &deadline)
    {
        const int fd = wl_display_get_fd(display);
        for (;;) {
            if (wl_display_dispatch_pending(display) < 0)
                return Wait::Lost;
            if (done())
                return Wait::Done;
            if (wl_display_flush(display) < 0 && errno != EAGAIN)
                return Wait::Lost;
            if (!readableWhileEventsRun(fd, deadline))
                return Wait::TimedOut;
            if (wl_display_prepare_read(display) != 0)
                continue; // events queued meanwhile: handled first
            if (wl_display_read_events(display) < 0)
                return Wait::Lost;
        }
    }

    // Until the compositor has answered everything asked so far.
    Wait roundtrip(const QDeadlineTimer &deadline)
    {
        bool answered = false;
        static constexpr wl_callback_listener Listener = {
            [](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }};
        wl_callback *sync = wl_display_sync(display);
        wl_callback_add_listener(sync, &Listener, &answered);
        const Wait result = waitFor([&answered] { return answered; }, deadline);
        wl_callback_destroy(sync);
        return result;
    }

    void read(QRect area, double scale, codec::Bitmap &picture, const QDeadlineTimer &deadline, int timeoutMs);

    // A connection to the compositor of WAYLAND_DISPLAY with its globals and its
    // outputs' places known.
    static std::unique_ptr<Connection> open(const QDeadlineTimer &deadline, int timeoutMs);
};

namespace {

void check(Wait result, int timeoutMs)
{
    if (result == Wait::Lost)
        throw lostConnection();
    if (result == Wait::TimedOut)
        throw silentCompositor(timeoutMs);
}

// Puts a frame's buffer where its rectangle lies in `picture` (the rectangle `area`
// at `scale`), turned upright and resampled as grim does, so that both give the same
// pixels: pixman's bilinear filter where the buffer is enlarged or reduced a little,
// a Lanczos convolution where it is reduced more.
void compose(const Frame &frame, QRect area, double scale, pixman_image_t *picture)
{
    pixman_image_t *source = pixman_image_create_bits(pixmanFormat(frame.format), int(frame.width), int(frame.height),
                                                      static_cast<uint32_t *>(frame.pixels), int(frame.stride));
    if (!source)
        throw EOutOfResources();
    const bool turned = frame.transform & 1;
    const double rawWidth = turned ? frame.height : frame.width;
    const double rawHeight = turned ? frame.width : frame.height;
    const double width = frame.covers.width();
    const double height = frame.covers.height();
    // From the buffer's pixels to the picture's: about the buffer's centre, to the
    // logical size, upright, then to its place in the picture at the picture's scale.
    pixman_f_transform toPicture;
    pixman_f_transform_init_identity(&toPicture);
    pixman_f_transform_translate(&toPicture, nullptr, -double(frame.width) / 2, -double(frame.height) / 2);
    pixman_f_transform_scale(&toPicture, nullptr, width / rawWidth, height * (frame.yInverted ? -1 : 1) / rawHeight);
    // wl_output's transforms turn counter-clockwise in quarters; 4 and above are flipped.
    static constexpr double Cos[4] = {1, 0, -1, 0};
    static constexpr double Sin[4] = {0, 1, 0, -1};
    pixman_f_transform_rotate(&toPicture, nullptr, Cos[frame.transform & 3], Sin[frame.transform & 3]);
    pixman_f_transform_scale(&toPicture, nullptr, (frame.transform & WL_OUTPUT_TRANSFORM_FLIPPED) ? -1 : 1, 1);
    pixman_f_transform_translate(&toPicture, nullptr, width / 2, height / 2);
    pixman_f_transform_translate(&toPicture, nullptr, frame.covers.x() - area.x(), frame.covers.y() - area.y());
    pixman_f_transform_scale(&toPicture, nullptr, scale, scale);

    // The part of the picture the buffer reaches, in whole pixels.
    pixman_transform fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &toPicture);
    pixman_fixed_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (const auto &[x, y] : {std::pair(0u, 0u), std::pair(frame.width, 0u), std::pair(0u, frame.height),
                              std::pair(frame.width, frame.height)}) {
        pixman_vector corner{{pixman_int_to_fixed(int(x)), pixman_int_to_fixed(int(y)), pixman_fixed_1}};
        pixman_transform_point(&fixed, &corner);
        left = std::min(left, corner.vector[0]);
        right = std::max(right, corner.vector[0]);
        top = std::min(top, corner.vector[1]);
        bottom = std::max(bottom, corner.vector[1]);
    }
    const bool whole = pixman_fixed_frac(left) == 0 && pixman_fixed_frac(right) == 0 && pixman_fixed_frac(top) == 0
                       && pixman_fixed_frac(bottom) == 0;
    const int x1 = pixman_fixed_to_int(pixman_fixed_floor(left));
    const int y1 = pixman_fixed_to_int(pixman_fixed_floor(top));
    const int x2 = pixman_fixed_to_int(pixman_fixed_ceil(right));
    const int y2 = pixman_fixed_to_int(pixman_fixed_ceil(bottom));
    pixman_f_transform_translate(&toPicture, nullptr, -x1, -y1);

    pixman_f_transform fromPicture;
    pixman_f_transform_invert(&fromPicture, &toPicture);
    pixman_transform_from_pixman_f_transform(&fixed, &fromPicture);
    pixman_image_set_transform(source, &fixed);
    const double xScale = std::max(std::fabs(toPicture.m[0][0]), std::fabs(toPicture.m[0][1]));
    const double yScale = std::max(std::fabs(toPicture.m[1][0]), std::fabs(toPicture.m[1][1]));
    if (xScale >= 0.75 && yScale >= 0.75) {
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else {
        int count = 0;
        pixman_fixed_t *kernel = pixman_filter_create_separable_convolution(
            &count, pixman_double_to_fixed(std::max(1.0, 1.0 / xScale)), pixman_double_to_fixed(std::max(1.0, 1.0 / yScale)),
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS2, PIXMAN_KERNEL_LANCZOS2, 2, 2);
        pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, kernel, count);
        std::free(kernel);
    }
    // A copy where the buffer covers whole pixels alone; blended where it shares
    // pixels with a neighbour's edge.
    pixman_image_composite32(whole && !frame.overlapping ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, source, nullptr, picture, 0, 0, 0,
                             0, x1, y1, x2 - x1, y2 - y1);
    pixman_image_unref(source);
}

} // namespace

std::unique_ptr<ScreenCopy::Connection> ScreenCopy::Connection::open(const QDeadlineTimer &deadline, int timeoutMs)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        throw ECaptureError::unreachable(Desktop, "Wayland のディスプレイに接続できません");
    auto connection = std::make_unique<Connection>(display);
    connection->registry = wl_display_get_registry(display);
    wl_registry_add_listener(connection->registry, &RegistryListener, connection.get());
    check(connection->settle(deadline), timeoutMs);
    if (!connection->manager)
        throw ECaptureError::protocolMissing("q_snap", "wlr-screencopy");
    if (!connection->shm)
        throw ECaptureError::protocolMissing("q_snap", "wl_shm");
    return connection;
}

// Asks each output `area` meets for its part, waits for them all and composes them
// into `picture`. An upright output of the picture's scale gives only the part inside
// the rectangle; one of another scale gives all it shows, so that the resampling sees
// the same neighbours at the rectangle's edges as grim's does, and so does a turned
// one: sway 1.7 gave another part than the one asked of an output turned 90 degrees.
void ScreenCopy::Connection::read(QRect area, double scale, codec::Bitmap &picture, const QDeadlineTimer &deadline,
                                  int timeoutMs)
{
    std::list<Frame> frames;
    for (const Output &output : outputs) {
        const QRect place = output.place();
        if (place.isEmpty() || !place.intersects(area))
            continue;
        Frame &frame = frames.emplace_back();
        frame.shm = shm;
        frame.transform = output.transform;
        frame.overlapping = std::any_of(outputs.begin(), outputs.end(), [&output, place](const Output &other) {
            return &other != &output && other.place().intersects(place);
        });
        const QRect part = place & area;
        const double outputScale = double(output.upright().width()) / place.width();
        const auto whole = [scale](int value) { return std::floor(value * scale) == value * scale; };
        if (output.transform == WL_OUTPUT_TRANSFORM_NORMAL && outputScale == scale && whole(part.x() - place.x()) && whole(part.y() - place.y()) && whole(part.width())
            && whole(part.height())) {
            frame.covers = part;
            frame.frame = zwlr_screencopy_manager_v1_capture_output_region(
                manager, 0, output.output, part.x() - place.x(), part.y() - place.y(), part.width(), part.height());
        } else {
            frame.covers = place;
            frame.frame = zwlr_screencopy_manager_v1_capture_output(manager, 0, output.output);
        }
        zwlr_screencopy_frame_v1_add_listener(frame.frame, &FrameListener, &frame);
    }
    if (frames.empty())
        return;
    const auto allDone = [&frames] {
        return std::all_of(frames.begin(), frames.end(), [](const Frame &frame) { return frame.done(); });
    };
    check(waitFor(allDone, deadline), timeoutMs);
    for (const Frame &frame : frames) {
        if (frame.failure)
            std::rethrow_exception(frame.failure);
        if (frame.state == Frame::State::Failed)
            throw ECaptureError::grabFailed(Desktop, "sway が画面の写しを作れませんでした。もう一度取り込んでください");
    }
    pixman_image_t *target = pixman_image_create_bits(PIXMAN_a8r8g8b8, picture.width, picture.height,
                                                      reinterpret_cast<uint32_t *>(picture.pixels.data()),
                                                      int(picture.stride));
    if (!target)
        throw EOutOfResources();
    try {
        for (const Frame &frame : frames)
            compose(frame, area, scale, target);
    } catch (...) {
        pixman_image_unref(target);
        throw;
    }
    pixman_image_unref(target);
}

ScreenCopy::ScreenCopy() = default;
ScreenCopy::~ScreenCopy() = default;

codec::Bitmap ScreenCopy::capture(QRect area, double scale, int timeoutMs)
{
    // Black where no output is: the parts the frames do not cover stay so.
    codec::Bitmap picture = blackScreenBitmap(int(area.width() * scale), int(area.height() * scale));
    if (picture.empty())
        return picture;
    if (reading_)
        throw ECaptureError::grabFailed(Desktop, "前の取り込みがまだ終わっていません。終わってから、もう一度取り込んでください");
    reading_ = true;
    const QDeadlineTimer deadline(timeoutMs);
    try {
        // A connection kept from before may have lost its compositor (sway ended or
        // started anew): one found closed is made again.
        if (connection_) {
            const Wait kept = connection_->settle(deadline);
            check(kept == Wait::Lost ? Wait::Done : kept, timeoutMs);
            if (kept == Wait::Lost)
                connection_.reset();
        }
        if (!connection_)
            connection_ = Connection::open(deadline, timeoutMs);
        connection_->read(area, scale, picture, deadline, timeoutMs);
    } catch (...) {
        reading_ = false;
        // Frames may still be under way on it, or it is gone: the next read starts afresh.
        connection_.reset();
        throw;
    }
    reading_ = false;
    fillUnusedBytes(picture);
    return picture;
}

} // namespace qsnap::sway
