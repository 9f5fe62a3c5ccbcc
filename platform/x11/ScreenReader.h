#pragma once
// Reads what the screen shows inside a rectangle from the root window, through a
// shared-memory segment kept between reads when the server offers MIT-SHM.
#include "PreparedPixels.h"
#include "SharedSegment.h"
#include "XcbSupport.h"
#include "codec/Bitmap.h"

#include <QRect>

#include <array>
#include <cstddef>
#include <memory>

namespace qsnap::x11 {

class ScreenReader {
public:
    ScreenReader(xcb_connection_t *connection, xcb_screen_t *screen);

    // The pixels inside `rect` in the screen's format, parts off the screen black.
    // Throws EOutOfResources when no bitmap of that size can be made.
    codec::Bitmap read(QRect rect);
    // Makes ahead what reads of up to the whole screen need that does not depend on
    // the pixels: the shared segment, mapped on both sides.
    void prepareSegment();
    // Starts making the next read's bitmap of `size` on a worker thread; a read of
    // another size makes its own.
    void prepareBitmap(QSize size);
    // Whether reads go through shared memory.
    bool sharesMemory() const { return shmUsable_; }

private:
    // How the root window's ZPixmap images are laid out; bitsPerPixel 0 when we
    // cannot turn them into a bitmap.
    struct PixelFormat {
        int bitsPerPixel = 0;
        int scanlinePad = 32;
        std::array<uint32_t, 3> masks{}; // red, green, blue
    };
    static PixelFormat rootFormat(xcb_connection_t *connection, xcb_screen_t *screen);
    QRect screenRect() const;
    codec::Bitmap allocate(QRect rect);
    size_t imageStride(int width) const;
    // Copies the rows of the screen image of `visible` into `bitmap`, black around it.
    void copyVisible(const uint8_t *image, QRect visible, QRect rect, codec::Bitmap &bitmap) const;
    // A segment of at least `size` bytes attached by the server; false when the
    // server will not share memory with us.
    bool ensureSegment(size_t size);
    // The image of `visible` in the segment; null when the server refused.
    const uint8_t *readShared(QRect visible);
    // The image of `visible`, through the segment or else plainly; data null when
    // the server refused both.
    struct ScreenImage {
        const uint8_t *data = nullptr;
        XcbReply<xcb_get_image_reply_t> plain;
    };
    ScreenImage readImage(QRect visible);

    xcb_connection_t *connection_;
    xcb_window_t root_;
    PixelFormat format_;
    bool shmUsable_ = false;
    // The screen as the last read found it.
    QRect screen_;
    std::unique_ptr<SharedSegment> segment_;
    PreparedPixels preparedPixels_;
};

} // namespace qsnap::x11
