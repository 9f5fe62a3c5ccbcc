/*
 * Copies a rectangle of the root window into a bitmap in the screen's own pixel format. The
 * constructor settles that format and whether the server answers for shared memory. A read then
 * allocates the bitmap, clips the rectangle to the present screen, fetches the visible part and
 * copies it row by row with black around it. The image comes through a shared segment kept between
 * reads, or through a plain GetImage when sharing yields nothing; both have the same row layout,
 * so one copy routine serves both.
 */
#include "ScreenReader.h"

#include "Exceptions.h"
#include "ScreenPixels.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>

namespace qsnap::x11 {

namespace {

bool serverSharesMemory(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
    // Presence is tested first because xcb shuts the connection down when a request of an absent
    // extension is sent. The version itself does not matter, only that a reply comes.
    return extension && extension->present
           && fetch(xcb_shm_query_version_reply, connection, xcb_shm_query_version(connection));
}

const xcb_visualtype_t *rootVisual(xcb_screen_t *screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
    return nullptr;
}

} // namespace

ScreenReader::ScreenReader(xcb_connection_t *connection, xcb_screen_t *screen)
    : connection_(connection), root_(screen->root), format_(rootFormat(connection, screen)), shmUsable_(serverSharesMemory(connection))
{
}

ScreenReader::~ScreenReader()
{
    // The server lets go of the segment by itself when the connection has closed.
    if (sharedMemory_ && applicationConnection() == connection_)
        xcb_shm_detach(connection_, segment_);
    // Our own mapping does not depend on the connection, so it is dropped even when the detach
    // above was skipped.
    if (sharedMemory_)
        shmdt(sharedMemory_);
}

// An empty result leaves bitsPerPixel at 0, which read() turns into an exception.
ScreenReader::PixelFormat ScreenReader::rootFormat(xcb_connection_t *connection, xcb_screen_t *screen)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_visualtype_t *visual = rootVisual(screen);
    // Direct colour only, least significant byte first, as every PC display is.
    if (!visual || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST
        || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return {};
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        const xcb_format_t &format = *formats.data;
        // Depth and storage size differ: depth 24 stored in 32 bits is taken, but packed in 24
        // bits it is passed over.
        if (format.depth == screen->root_depth && (format.bits_per_pixel == 32 || format.bits_per_pixel == 16))
            return {format.bits_per_pixel, format.scanline_pad, {visual->red_mask, visual->green_mask, visual->blue_mask}};
    }
    return {};
}

QRect ScreenReader::screenRect() const
{
    // Asked each time: the screen may have been resized since the last read.
    const auto root = fetch(xcb_get_geometry_reply, connection_, xcb_get_geometry(connection_, root_));
    // Without a reply the null rectangle intersects nothing, so read() returns a black bitmap.
    return root ? QRect(0, 0, root->width, root->height) : QRect();
}

size_t ScreenReader::imageStride(int width) const
{
    const size_t padBytes = size_t(format_.scanlinePad) / 8;
    // Rounds up to the server's scanline unit: 5 pixels of 16 bits are 10 bytes, and with a pad of
    // 32 bits (10 + 3) / 4 * 4 gives 12.
    return (size_t(width) * size_t(format_.bitsPerPixel) / 8 + padBytes - 1) / padBytes * padBytes;
}

codec::Bitmap ScreenReader::allocate(QRect rect) const
{
    codec::Bitmap bitmap;
    bitmap.width = rect.width();
    bitmap.height = rect.height();
    bitmap.bitsPerPixel = uint16_t(format_.bitsPerPixel);
    bitmap.header = codec::DibHeader::Info;
    // 32 bpp with red, green and blue in bytes 2, 1, 0 is a plain BI_RGB bitmap;
    // anything else states its masks.
    const bool plainRgb = format_.bitsPerPixel == 32
                          && format_.masks == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    if (!plainRgb) {
        bitmap.bitfields = true;
        bitmap.masks = {format_.masks[0], format_.masks[1], format_.masks[2], 0};
    }
    // The bitmap's stride follows its own rule and full width, so it can differ from
    // imageStride(); copyVisible() keeps the two apart.
    bitmap.stride = codec::Bitmap::strideFor(bitmap.width, bitmap.bitsPerPixel);
    bitmap.pixels = AllocateScreenPixels(bitmap.stride, bitmap.height);
    return bitmap;
}

codec::Bitmap ScreenReader::read(QRect rect)
{
    // Tested before the format, so an empty rectangle gives an empty bitmap even on a screen whose
    // format is unsupported.
    if (rect.isEmpty())
        return {};
    if (format_.bitsPerPixel == 0)
        throw Exception("この画面の色の形式からは画像を作れません");
    codec::Bitmap bitmap = allocate(rect);
    // The server rejects a GetImage that reaches outside the root window, so only the clipped part
    // is requested.
    const QRect visible = rect.intersected(screenRect());
    if (visible.isEmpty()) {
        std::memset(bitmap.pixels.data(), 0, bitmap.pixels.size());
        return bitmap;
    }
    if (const uint8_t *image = shmUsable_ ? readShared(visible) : nullptr) {
        copyVisible(image, visible, rect, bitmap);
        return bitmap;
    }
    const auto image = fetch(xcb_get_image_reply, connection_,
                             xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(visible.x()),
                                           int16_t(visible.y()), uint16_t(visible.width()),
                                           uint16_t(visible.height()), ~0u));
    if (!image)
        throw EOutOfResources();
    // The pixel data lies inside the reply, which must live until the copy is done.
    copyVisible(xcb_get_image_data(image.get()), visible, rect, bitmap);
    return bitmap;
}

void ScreenReader::copyVisible(const uint8_t *image, QRect visible, QRect rect, codec::Bitmap &bitmap) const
{
    const size_t pixelBytes = size_t(format_.bitsPerPixel) / 8;
    const size_t sourceStride = imageStride(visible.width());
    const size_t before = size_t(visible.left() - rect.left()) * pixelBytes;
    const size_t middle = size_t(visible.width()) * pixelBytes;
    // Takes in the row's padding as well. With 32 bpp, a 400-byte stride, rect from x = -10 and
    // 100 wide, and visible from 0 and 90 wide, before is 40, middle 360 and after 0.
    const size_t after = bitmap.stride - before - middle;
    // The byte above a depth-24 pixel is not part of the colour; BMP wants it 0.
    const uint32_t keep = format_.masks[0] | format_.masks[1] | format_.masks[2];
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t *row = bitmap.row(y);
        const int screenY = rect.top() + y;
        // QRect::bottom() is the last row inside the rectangle, hence the strict comparison.
        if (screenY < visible.top() || screenY > visible.bottom()) {
            std::memset(row, 0, bitmap.stride);
            continue;
        }
        const uint8_t *source = image + size_t(screenY - visible.top()) * sourceStride;
        std::memset(row, 0, before);
        // With the usual 8-bit masks keep is 0x00FFFFFF, so 0xFF102030 is stored as 0x00102030.
        if (pixelBytes == 4) {
            auto *target = reinterpret_cast<uint32_t *>(row + before);
            const auto *pixels = reinterpret_cast<const uint32_t *>(source);
            for (int x = 0; x < visible.width(); ++x)
                target[x] = pixels[x] & keep;
        } else {
            std::memcpy(row + before, source, middle);
        }
        std::memset(row + before + middle, 0, after);
    }
}

bool ScreenReader::ensureSegment(size_t size)
{
    // The segment only grows: a smaller read uses the front of the larger one.
    if (size <= segmentSize_)
        return true;
    releaseSegment();
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    const uint32_t segment = xcb_generate_id(connection_);
    // The check waits for the server's answer, so the removal below cannot overtake the attach.
    xcb_generic_error_t *error =
        address == reinterpret_cast<void *>(-1)
            ? nullptr
            : xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, uint32_t(id), 0));
    // Marked for removal now: it goes away once both sides have let go, even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    // Tested before the error, which is also null when no attach was sent. Both failure exits come
    // after the removal, so neither leaves the segment behind in the system.
    if (address == reinterpret_cast<void *>(-1))
        return false;
    if (error) {
        std::free(error);
        shmdt(address);
        return false;
    }
    segment_ = segment;
    sharedMemory_ = static_cast<uint8_t *>(address);
    segmentSize_ = size;
    return true;
}

void ScreenReader::releaseSegment()
{
    if (!sharedMemory_)
        return;
    xcb_shm_detach(connection_, segment_);
    shmdt(sharedMemory_);
    sharedMemory_ = nullptr;
    // With the old size left here, ensureSegment() would report success without any memory after a
    // failed replacement.
    segmentSize_ = 0;
}

const uint8_t *ScreenReader::readShared(QRect visible)
{
    // The size is that of the whole image: 1920 x 1080 at 32 bpp needs 7680 * 1080 = 8294400
    // bytes.
    if (!ensureSegment(imageStride(visible.width()) * size_t(visible.height()))) {
        // A remote server cannot reach our memory; reading plainly still works.
        shmUsable_ = false;
        return nullptr;
    }
    // The reply comes after the server has written the pixels, so waiting for it is what makes the
    // segment ready to read.
    const auto reply = fetch(xcb_shm_get_image_reply, connection_,
                             xcb_shm_get_image(connection_, root_, int16_t(visible.x()), int16_t(visible.y()),
                                               uint16_t(visible.width()), uint16_t(visible.height()), ~0u,
                                               XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0));
    // A refusal here leaves sharing on: this read falls back to the plain request and the next one
    // tries the segment again.
    return reply ? sharedMemory_ : nullptr;
}

} // namespace qsnap::x11
