#include "PreparedPixels.h"

#include "Exceptions.h"
#include "PageFaults.h"

#include <new>
#include <system_error>

namespace qsnap::x11 {

namespace {

// Throws std::bad_alloc.
codec::PixelBuffer mappedBuffer(size_t size)
{
    codec::PixelBuffer buffer(size);
    populatePages(buffer.data(), buffer.size());
    return buffer;
}

} // namespace

void PreparedPixels::prepare(size_t size)
{
    prepared_ = {};
    try {
        prepared_ = std::async(std::launch::async, mappedBuffer, size);
    } catch (const std::system_error &) {
        // No thread to spare: take() makes the buffer itself.
    }
}

codec::PixelBuffer PreparedPixels::take(size_t size)
{
    if (prepared_.valid()) {
        try {
            codec::PixelBuffer buffer = prepared_.get();
            if (buffer.size() == size)
                return buffer;
        } catch (const std::bad_alloc &) {
            // Memory may have come free since; the fresh attempt below decides.
        }
    }
    try {
        return mappedBuffer(size);
    } catch (const std::bad_alloc &) {
        throw EOutOfResources();
    }
}

} // namespace qsnap::x11
