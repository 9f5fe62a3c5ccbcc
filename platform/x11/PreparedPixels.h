#pragma once
// Pixel memory for the next bitmap, made on a worker thread while the caller waits
// for something else (the pause between the press and the grab), so that the grab
// finds its pages already mapped.
#include "codec/Bitmap.h"

#include <cstddef>
#include <future>

namespace qsnap::x11 {

class PreparedPixels {
public:
    // Starts making a buffer of `size` bytes; one made before and not taken goes.
    void prepare(size_t size);
    // The prepared buffer when it has exactly `size` bytes, else a fresh one (the
    // window changed size since). Throws EOutOfResources when none can be made.
    codec::PixelBuffer take(size_t size);

private:
    // Its destructor waits for the worker.
    std::future<codec::PixelBuffer> prepared_;
};

} // namespace qsnap::x11
