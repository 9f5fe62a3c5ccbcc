#pragma once
// Reads what the screen shows inside a rectangle from the root window. Where the
// server offers MIT-SHM it writes the image straight into shared memory that then
// becomes the bitmap's pixels, laid out in place: no copy of the picture is made.
#include "codec/Bitmap.h"
#include "desktop/x11/SharedSegment.h"
#include "system/XcbSupport.h"

#include <QRect>

#include <array>
#include <cstddef>
#include <future>
#include <memory>

namespace qsnap::x11 {

class ScreenReader {
public:
    ScreenReader(xcb_connection_t *connection, xcb_screen_t *screen);

    // The pixels inside `rect` in the screen's format, parts off the screen black.
    // Throws EOutOfResources when no bitmap of that size can be made.
    codec::Bitmap read(QRect rect);
    // Makes, on a worker thread, what the next read of a rectangle of `rect`'s size
    // needs that does not depend on the pixels: its shared segment, with the pages
    // mapped on both sides. A read of another size makes its own.
    void prepare(QRect rect);
    // Whether the server offers shared memory; a server that cannot reach ours (a
    // remote one) still refuses each segment, and is then read plainly.
    bool sharesMemory() const { return shmOffered_; }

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
    size_t imageStride(int width) const;
    // A segment of `size` bytes attached by the server, mapped on both sides after
    // a read of `warm` into it; null when the server will not share memory with us.
    std::unique_ptr<SharedSegment> makeSegment(size_t size, QRect warm) const;
    // The prepared segment when it has `size` bytes, else a fresh one; null when the
    // server refused the prepared one or refuses a fresh one.
    std::unique_ptr<SharedSegment> segmentFor(size_t size);
    // Reads the image of `visible` into the start of `segment`; false when refused.
    bool readShared(const SharedSegment &segment, QRect visible) const;
    // Spreads the image of `visible`, packed at the start of the bitmap's pixels, over
    // the rows of `rect` with black around it, and makes a plain 32-bit picture opaque.
    void layOut(codec::Bitmap &bitmap, QRect visible, QRect rect) const;

    xcb_connection_t *connection_;
    xcb_window_t root_;
    PixelFormat format_;
    bool shmOffered_ = false;
    // The screen as the last read found it, or as it was when the connection began.
    QRect screen_;
    // Its destructor waits for the worker.
    std::future<std::unique_ptr<SharedSegment>> prepared_;
};

} // namespace qsnap::x11
