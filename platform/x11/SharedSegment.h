#pragma once
// A System V shared-memory segment that we and the X server both have attached, so
// the server can write images straight into our memory (MIT-SHM). Both let go of it
// when the object goes.
#include "XcbSupport.h"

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
    const uint8_t *data() const { return memory_; }
    size_t size() const { return size_; }

private:
    SharedSegment(xcb_connection_t *connection, uint32_t id, uint8_t *memory, size_t size);

    xcb_connection_t *connection_;
    uint32_t id_;
    uint8_t *memory_;
    size_t size_;
};

} // namespace qsnap::x11
