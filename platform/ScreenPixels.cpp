#include "ScreenPixels.h"

#include "Exceptions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace qsnap {

namespace {

// Larger than any screen; beyond it a bitmap is refused rather than attempted.
constexpr size_t MaxBitmapBytes = size_t(1) << 30;

// Maps every page of a new bitmap in one call. Touching them one by one costs a page
// fault each, which on a virtual machine is most of a grab's time. Where the kernel
// cannot, the copy faults them in as before.
void prefault(uint8_t *data, size_t size)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace

codec::PixelBuffer AllocateScreenPixels(size_t stride, int32_t height)
{
    if (height <= 0 || stride > MaxBitmapBytes / size_t(height))
        throw EOutOfResources();
    codec::PixelBuffer pixels;
    try {
        pixels = codec::PixelBuffer(stride * size_t(height));
    } catch (const std::bad_alloc &) {
        throw EOutOfResources();
    }
    prefault(pixels.data(), pixels.size());
    return pixels;
}

codec::Bitmap NewScreenBitmap(int32_t width, int32_t height)
{
    codec::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = 32;
    bitmap.header = codec::DibHeader::Info;
    bitmap.stride = codec::Bitmap::strideFor(width, 32);
    bitmap.pixels = AllocateScreenPixels(bitmap.stride, height);
    return bitmap;
}

} // namespace qsnap
