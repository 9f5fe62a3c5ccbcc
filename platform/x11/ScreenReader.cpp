#include "ScreenReader.h"

#include "Exceptions.h"
#include "ScreenPixels.h"

#include <xcb/shm.h>

#include <cstring>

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

} // namespace

ScreenReader::ScreenReader(xcb_connection_t *connection, xcb_screen_t *screen)
    : connection_(connection), root_(screen->root), format_(rootFormat(connection, screen)), shmUsable_(serverSharesMemory(connection))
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

codec::Bitmap ScreenReader::allocate(QRect rect)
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
    bitmap.stride = codec::Bitmap::strideFor(bitmap.width, bitmap.bitsPerPixel);
    bitmap.pixels = preparedPixels_.take(bitmap.stride, bitmap.height);
    return bitmap;
}

codec::Bitmap ScreenReader::read(QRect rect)
{
    if (rect.isEmpty())
        return {};
    if (format_.bitsPerPixel == 0)
        throw ECaptureError::unknownScreenFormat();
    codec::Bitmap bitmap = allocate(rect);
    if (screen_.isEmpty())
        screen_ = screenRect();
    // The screen's size is asked in the same round trip as the pixels, on the guess
    // that it is the last read's; when it is not, the read is made again.
    for (int attempt = 1;; ++attempt) {
        const QRect visible = rect.intersected(screen_);
        const auto rootCookie = xcb_get_geometry(connection_, root_);
        const ScreenImage image = visible.isEmpty() ? ScreenImage() : readImage(visible);
        const auto root = fetch(xcb_get_geometry_reply, connection_, rootCookie);
        const QRect screen = root ? QRect(0, 0, root->width, root->height) : QRect();
        if (screen != screen_ && attempt < MaxReadAttempts) {
            screen_ = screen;
            continue;
        }
        if (visible.isEmpty())
            std::memset(bitmap.pixels.data(), 0, bitmap.pixels.size());
        else if (image.data)
            copyVisible(image.data, visible, rect, bitmap);
        else
            throw EOutOfResources();
        return bitmap;
    }
}

ScreenReader::ScreenImage ScreenReader::readImage(QRect visible)
{
    ScreenImage image;
    if (shmUsable_ && (image.data = readShared(visible)))
        return image;
    image.plain = fetch(xcb_get_image_reply, connection_,
                        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(visible.x()),
                                      int16_t(visible.y()), uint16_t(visible.width()), uint16_t(visible.height()),
                                      ~0u));
    image.data = image.plain ? xcb_get_image_data(image.plain.get()) : nullptr;
    return image;
}

void ScreenReader::copyVisible(const uint8_t *image, QRect visible, QRect rect, codec::Bitmap &bitmap) const
{
    const size_t pixelBytes = size_t(format_.bitsPerPixel) / 8;
    const size_t sourceStride = imageStride(visible.width());
    const size_t before = size_t(visible.left() - rect.left()) * pixelBytes;
    const size_t middle = size_t(visible.width()) * pixelBytes;
    const size_t after = bitmap.stride - before - middle;
    // The byte above a depth-24 pixel is not part of the colour; BMP wants it 0.
    const uint32_t keep = format_.masks[0] | format_.masks[1] | format_.masks[2];
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t *row = bitmap.row(y);
        const int screenY = rect.top() + y;
        if (screenY < visible.top() || screenY > visible.bottom()) {
            std::memset(row, 0, bitmap.stride);
            continue;
        }
        const uint8_t *source = image + size_t(screenY - visible.top()) * sourceStride;
        std::memset(row, 0, before);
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

void ScreenReader::prepareBitmap(QSize size)
{
    if (format_.bitsPerPixel != 0 && !size.isEmpty())
        preparedPixels_.prepare(codec::Bitmap::strideFor(size.width(), uint16_t(format_.bitsPerPixel)),
                                size.height());
}

void ScreenReader::prepareSegment()
{
    if (!shmUsable_ || format_.bitsPerPixel == 0)
        return;
    const QRect screen = screenRect();
    if (screen.isEmpty() || (segment_ && segment_->size() >= imageStride(screen.width()) * size_t(screen.height())))
        return;
    // One read of the whole screen has the server map the new segment's pages too.
    readShared(screen);
}

bool ScreenReader::ensureSegment(size_t size)
{
    if (segment_ && size <= segment_->size())
        return true;
    segment_.reset();
    segment_ = SharedSegment::attach(connection_, size);
    return segment_ != nullptr;
}

const uint8_t *ScreenReader::readShared(QRect visible)
{
    if (!ensureSegment(imageStride(visible.width()) * size_t(visible.height()))) {
        // A remote server cannot reach our memory; reading plainly still works.
        shmUsable_ = false;
        return nullptr;
    }
    const auto reply = fetch(xcb_shm_get_image_reply, connection_,
                             xcb_shm_get_image(connection_, root_, int16_t(visible.x()), int16_t(visible.y()),
                                               uint16_t(visible.width()), uint16_t(visible.height()), ~0u,
                                               XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id(), 0));
    return reply ? segment_->data() : nullptr;
}

} // namespace qsnap::x11
