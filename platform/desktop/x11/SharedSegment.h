#pragma once
// A System V shared-memory segment that we and the X server both have attached, so
// the server can write an image straight into our memory (MIT-SHM). Once the image is
// there, the segment's memory becomes the picture's pixels: the server lets go of it
// and no copy is made.
#include "codec/Bitmap.h"
#include "system/XcbSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qsnap::x11 {

class SharedSegment {
public:
    // A segment of `size` bytes, its pages mapped on our side; null when the system
    // or the server will not share one (a remote server cannot reach our memory).
    static std::unique_ptr<SharedSegment> attach(xcb_connection_t *connection, size_t size);
    ~SharedSegment();
    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    // The server's name for the segment (xcb_shm_seg_t).
    uint32_t id() const { return id_; }
    size_t size() const { return size_; }
    // The memory as pixels of our own: the server lets go of the segment, which goes
    // away once the buffer does.
    codec::PixelBuffer release() &&;

private:
    SharedSegment(xcb_connection_t *connection, uint32_t id, uint8_t *memory, size_t size);

    xcb_connection_t *connection_;
    bool onQtConnection_;
    uint32_t id_;
    uint8_t *memory_;
    size_t size_;
};

} // namespace qsnap::x11
