#pragma once
// Pixel memory for the next bitmap, made on a worker thread while the caller waits
// for something else (the pause between the press and the grab), so that the grab
// finds its pages already mapped.
#include "codec/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <future>

namespace qsnap::x11 {

class PreparedPixels {
public:
    // Starts making `height` rows of `stride` bytes; one made before and not taken goes.
    void prepare(size_t stride, int32_t height);
    // The prepared buffer when it has this shape, else a fresh one (the window changed
    // size since). Throws EOutOfResources when none can be made.
    codec::PixelBuffer take(size_t stride, int32_t height);

private:
    // Its destructor waits for the worker.
    std::future<codec::PixelBuffer> prepared_;
    size_t preparedStride_ = 0;
    int32_t preparedHeight_ = 0;
};

} // namespace qsnap::x11
