/*
 * Makes the pixel memory for screen grabs: the size is checked first, then the buffer is allocated
 * uncleared and its pages are mapped in one call. Both a refused size and a failed allocation
 * surface as EOutOfResources.
 */
#include "ScreenPixels.h"

#include "Exceptions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace qsnap {

namespace {

// Larger than any screen; beyond it a bitmap is refused rather than attempted.
constexpr size_t MaxBitmapBytes = size_t(1) << 30;

} // namespace

void MapPages(uint8_t *data, size_t size)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so only pages wholly inside the buffer are touched.
    // With 4096-byte pages, 10000 bytes at address 5000 give 8192 to 12288, one page.
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

size_t ScreenPixelsSize(size_t stride, int32_t height)
{
    // Dividing the limit instead of multiplying keeps the test itself from overflowing; the height
    // test comes first to rule out division by zero.
    if (height <= 0 || stride > MaxBitmapBytes / size_t(height))
        throw EOutOfResources();
    return stride * size_t(height);
}

codec::PixelBuffer AllocateScreenPixels(size_t stride, int32_t height)
{
    const size_t size = ScreenPixelsSize(stride, height);
    codec::PixelBuffer pixels;
    try {
        pixels = codec::PixelBuffer(size);
    } catch (const std::bad_alloc &) {
        throw EOutOfResources();
    }
    MapPages(pixels.data(), pixels.size());
    return pixels;
}

codec::Bitmap NewScreenBitmap(int32_t width, int32_t height)
{
    codec::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = 32;
    bitmap.header = codec::DibHeader::Info;
    // The stride must be set before the allocation that uses it: a width of 1920 gives 7680 bytes
    // a row.
    bitmap.stride = codec::Bitmap::strideFor(width, 32);
    bitmap.pixels = AllocateScreenPixels(bitmap.stride, height);
    return bitmap;
}

} // namespace qsnap
