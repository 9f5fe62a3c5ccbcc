#include "desktop/x11/ScreenReader.h"

#include "desktop/CaptureError.h"
#include "picture/ScreenBitmap.h"

#include <xcb/shm.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace qsnap::x11 {

namespace {

// A screen resized again and again between reads is read as it was at the last one.
constexpr int MaxReadAttempts = 3;

bool serverSharesMemory(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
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

// The bits of a 32-bit pixel outside a stated colour layout (a 10-bit screen's top two)
// are no part of it: cleared, so that a file of that layout holds none.
void clearOtherBits(uint32_t *pixels, int count, uint32_t keep)
{
    for (int x = 0; x < count; ++x)
        pixels[x] &= keep;
}

} // namespace

ScreenReader::ScreenReader(xcb_connection_t *connection, xcb_screen_t *screen)
    : connection_(connection), root_(screen->root), format_(rootFormat(connection, screen)),
      shmOffered_(serverSharesMemory(connection)), screen_(0, 0, screen->width_in_pixels, screen->height_in_pixels)
{
}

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
        if (format.depth == screen->root_depth && (format.bits_per_pixel == 32 || format.bits_per_pixel == 16))
            return {format.bits_per_pixel, format.scanline_pad, {visual->red_mask, visual->green_mask, visual->blue_mask}};
    }
    return {};
}

QRect ScreenReader::screenRect() const
{
    // Asked each time: the screen may have been resized since the last read.
    const auto root = fetch(xcb_get_geometry_reply, connection_, xcb_get_geometry(connection_, root_));
    return root ? QRect(0, 0, root->width, root->height) : QRect();
}

size_t ScreenReader::imageStride(int width) const
{
    const size_t padBytes = size_t(format_.scanlinePad) / 8;
    return (size_t(width) * size_t(format_.bitsPerPixel) / 8 + padBytes - 1) / padBytes * padBytes;
}

codec::Bitmap ScreenReader::read(QRect rect)
{
    if (rect.isEmpty())
        return {};
    if (format_.bitsPerPixel == 0)
        throw ECaptureError::unknownScreenFormat();
    codec::Bitmap bitmap = screenBitmapLayout(rect.width(), rect.height(), uint16_t(format_.bitsPerPixel), format_.masks);
    std::unique_ptr<SharedSegment> segment = segmentFor(screenPixelsSize(bitmap.stride, bitmap.height));
    // The screen's size is asked in the same round trip as the pixels, on the guess
    // that it is the last read's (at first, the size the connection began with); when
    // it is not, the read is made again.
    for (int attempt = 1;; ++attempt) {
        const QRect visible = rect.intersected(screen_);
        const auto rootCookie = xcb_get_geometry(connection_, root_);
        const bool shared = segment && !visible.isEmpty() && readShared(*segment, visible);
        XcbReply<xcb_get_image_reply_t> plain;
        if (!shared && !visible.isEmpty())
            plain = fetch(xcb_get_image_reply, connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(visible.x()),
                                        int16_t(visible.y()), uint16_t(visible.width()),
                                        uint16_t(visible.height()), ~0u));
        const auto root = fetch(xcb_get_geometry_reply, connection_, rootCookie);
        const QRect screen = root ? QRect(0, 0, root->width, root->height) : QRect();
        if (screen != screen_ && attempt < MaxReadAttempts) {
            screen_ = screen;
            continue;
        }
        if (!visible.isEmpty() && !shared && !plain)
            throw EOutOfResources();
        if (plain) {
            bitmap.pixels = allocateScreenPixels(bitmap.stride, bitmap.height);
            std::memcpy(bitmap.pixels.data(), xcb_get_image_data(plain.get()),
                        imageStride(visible.width()) * size_t(visible.height()));
        } else {
            bitmap.pixels = segment ? std::move(*segment).release()
                                    : allocateScreenPixels(bitmap.stride, bitmap.height);
        }
        layOut(bitmap, visible, rect);
        return bitmap;
    }
}

void ScreenReader::layOut(codec::Bitmap &bitmap, QRect visible, QRect rect) const
{
    const size_t pixelBytes = size_t(format_.bitsPerPixel) / 8;
    const size_t sourceStride = imageStride(visible.width());
    const int before = visible.isEmpty() ? 0 : visible.left() - rect.left();
    const size_t middle = size_t(visible.width()) * pixelBytes;
    const int after = bitmap.width - before - visible.width();
    // A plain 32-bit picture is opaque in memory, its black included; in any other
    // layout black is 0 and the bits outside the colour are cleared.
    const bool plain = pixelBytes == 4 && !bitmap.bitfields;
    const uint32_t keep = format_.masks[0] | format_.masks[1] | format_.masks[2];
    const auto black = [&](uint8_t *at, int pixels) {
        if (plain)
            std::fill_n(reinterpret_cast<uint32_t *>(at), pixels, UnusedByte);
        else
            std::memset(at, 0, size_t(pixels) * pixelBytes);
    };
    // A row of the bitmap starts at or after where its image row starts, and no
    // earlier than where the image row above it ends: laid out from the last row up,
    // no row overwrites one still to be moved.
    for (int y = bitmap.height - 1; y >= 0; --y) {
        uint8_t *row = bitmap.row(y);
        const int screenY = rect.top() + y;
        if (visible.isEmpty() || screenY < visible.top() || screenY > visible.bottom()) {
            black(row, bitmap.width);
            std::memset(row + size_t(bitmap.width) * pixelBytes, 0, bitmap.stride - size_t(bitmap.width) * pixelBytes);
            continue;
        }
        uint8_t *middleStart = row + size_t(before) * pixelBytes;
        const uint8_t *source = bitmap.pixels.data() + size_t(screenY - visible.top()) * sourceStride;
        if (source != middleStart)
            std::memmove(middleStart, source, middle);
        black(row, before);
        if (plain)
            fillUnusedBytes(reinterpret_cast<uint32_t *>(middleStart), size_t(visible.width()));
        else if (pixelBytes == 4)
            clearOtherBits(reinterpret_cast<uint32_t *>(middleStart), visible.width(), keep);
        black(middleStart + middle, after);
        std::memset(middleStart + middle + size_t(after) * pixelBytes, 0,
                    bitmap.stride - size_t(bitmap.width) * pixelBytes);
    }
}

void ScreenReader::prepare(QRect rect)
{
    prepared_ = {};
    if (!shmOffered_ || format_.bitsPerPixel == 0 || rect.isEmpty())
        return;
    try {
        const size_t size = screenPixelsSize(codec::Bitmap::strideFor(rect.width(), uint16_t(format_.bitsPerPixel)),
                                             rect.height());
        prepared_ = std::async(std::launch::async, &ScreenReader::makeSegment, this, size, rect);
    } catch (const EOutOfResources &) {
        // Too large for any bitmap: the read refuses it.
    } catch (const std::system_error &) {
        // No thread to spare: the read makes its segment itself.
    }
}

std::unique_ptr<SharedSegment> ScreenReader::makeSegment(size_t size, QRect warm) const
{
    std::unique_ptr<SharedSegment> segment = SharedSegment::attach(connection_, size);
    // The server maps a segment's pages as it first writes them, a fault each: one
    // read now has it do that before the read that counts.
    const QRect visible = warm.intersected(screenRect());
    if (segment && !visible.isEmpty())
        readShared(*segment, visible);
    return segment;
}

std::unique_ptr<SharedSegment> ScreenReader::segmentFor(size_t size)
{
    if (prepared_.valid()) {
        std::unique_ptr<SharedSegment> segment = prepared_.get();
        // Refused during the pause (a remote server cannot reach our memory): not
        // asked again at once.
        if (!segment || segment->size() == size)
            return segment;
    }
    return shmOffered_ ? SharedSegment::attach(connection_, size) : nullptr;
}

bool ScreenReader::readShared(const SharedSegment &segment, QRect visible) const
{
    return bool(fetch(xcb_shm_get_image_reply, connection_,
                      xcb_shm_get_image(connection_, root_, int16_t(visible.x()), int16_t(visible.y()),
                                        uint16_t(visible.width()), uint16_t(visible.height()), ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id(), 0)));
}

} // namespace qsnap::x11
