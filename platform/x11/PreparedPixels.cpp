#include "PreparedPixels.h"

#include "Exceptions.h"
#include "ScreenPixels.h"

#include <system_error>

namespace qsnap::x11 {

void PreparedPixels::prepare(size_t stride, int32_t height)
{
    prepared_ = {};
    preparedStride_ = stride;
    preparedHeight_ = height;
    try {
        prepared_ = std::async(std::launch::async, AllocateScreenPixels, stride, height);
    } catch (const std::system_error &) {
        // No thread to spare: take() makes the buffer itself.
    }
}

codec::PixelBuffer PreparedPixels::take(size_t stride, int32_t height)
{
    if (prepared_.valid()) {
        try {
            codec::PixelBuffer buffer = prepared_.get();
            if (stride == preparedStride_ && height == preparedHeight_)
                return buffer;
        } catch (const EOutOfResources &) {
            // Memory may have come free since; the fresh attempt below decides.
        }
    }
    return AllocateScreenPixels(stride, height);
}

} // namespace qsnap::x11
