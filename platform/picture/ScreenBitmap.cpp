/*
 * Makes the bitmaps that screen pictures live in and copies Qt images into them.
 * screenBitmapLayout only describes a format, and allocateScreenPixels supplies the memory once
 * screenPixelsSize has accepted its size; newScreenBitmap joins the two. Its pixels start out
 * unset, so blackScreenBitmap and screenBitmapFromImage write every one before handing the bitmap
 * on. Whatever fills a plain 32-bit bitmap must also leave UnusedByte set in each pixel.
 */
#include "picture/ScreenBitmap.h"

#include "codec/Exceptions.h"

#include <QImage>
#include <QPoint>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qsnap {

namespace {

// Larger than any screen; beyond it a bitmap is refused rather than attempted.
constexpr size_t MaxBitmapBytes = size_t(1) << 30;

} // namespace

void mapPages(uint8_t *data, size_t size)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so a page shared with other data is left out. With
    // 4096-byte pages, 0x3000 bytes at 0x1010 give 0x2000 to 0x4000, two pages; a range holding no
    // whole page gives end <= begin and is skipped.
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

size_t screenPixelsSize(size_t stride, int32_t height)
{
    // Dividing the limit instead of multiplying the sizes keeps the test free of overflow, and
    // testing the height first keeps zero out of the divisor. For 1080 rows the largest stride
    // accepted is 994205 bytes.
    if (height <= 0 || stride > MaxBitmapBytes / size_t(height))
        throw EOutOfResources();
    return stride * size_t(height);
}

codec::PixelBuffer allocateScreenPixels(size_t stride, int32_t height)
{
    const size_t size = screenPixelsSize(stride, height);
    codec::PixelBuffer pixels;
    try {
        pixels = codec::PixelBuffer(size);
    } catch (const std::bad_alloc &) {
        throw EOutOfResources();
    }
    mapPages(pixels.data(), pixels.size());
    return pixels;
}

codec::Bitmap screenBitmapLayout(int32_t width, int32_t height, uint16_t bitsPerPixel, std::array<uint32_t, 3> masks)
{
    codec::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.header = codec::DibHeader::Info;
    bitmap.masks = {masks[0], masks[1], masks[2], 0};
    bitmap.bitfields = !(bitsPerPixel == 32 && masks == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF});
    bitmap.stride = codec::Bitmap::strideFor(width, bitsPerPixel);
    return bitmap;
}

codec::Bitmap newScreenBitmap(int32_t width, int32_t height)
{
    codec::Bitmap bitmap = screenBitmapLayout(width, height);
    bitmap.pixels = allocateScreenPixels(bitmap.stride, height);
    return bitmap;
}

codec::Bitmap blackScreenBitmap(int32_t width, int32_t height)
{
    codec::Bitmap bitmap = newScreenBitmap(width, height);
    // A 32-bit row has no padding.
    std::fill_n(reinterpret_cast<uint32_t *>(bitmap.pixels.data()), bitmap.stride / 4 * size_t(height), UnusedByte);
    return bitmap;
}

// Eight pixels at a time: the compiler turns a fixed-length inner loop into vector
// instructions, which halves the time of this pass over a whole screen.
void fillUnusedBytes(uint32_t *pixels, size_t count)
{
    constexpr size_t Block = 8;
    size_t x = 0;
    for (; x + Block <= count; x += Block)
        for (size_t i = 0; i < Block; ++i)
            pixels[x + i] |= UnusedByte;
    for (; x < count; ++x)
        pixels[x] |= UnusedByte;
}

void fillUnusedBytes(codec::Bitmap &bitmap)
{
    if (bitmap.bitsPerPixel != 32 || bitmap.bitfields || bitmap.empty())
        return;
    fillUnusedBytes(reinterpret_cast<uint32_t *>(bitmap.pixels.data()), bitmap.stride / 4 * size_t(bitmap.height));
}

codec::Bitmap screenBitmapFromImage(const QImage &image)
{
    // Answered here because a height of 0 would make screenPixelsSize throw EOutOfResources.
    if (image.isNull())
        return {};
    codec::Bitmap bitmap = newScreenBitmap(image.width(), image.height());
    copyImageInto(image, bitmap, QPoint(0, 0));
    return bitmap;
}

void copyImageInto(const QImage &image, codec::Bitmap &bitmap, QPoint at)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        throw EOutOfResources();
    for (int y = 0; y < rgb.height(); ++y) {
        // The cast comes before at.x() is added, so the offset counts pixels, not bytes.
        auto *row = reinterpret_cast<uint32_t *>(bitmap.row(at.y() + y)) + at.x();
        std::memcpy(row, rgb.constScanLine(y), size_t(rgb.width()) * 4);
        // Runs after the copy, which overwrites the fourth byte with whatever the image held
        // there.
        fillUnusedBytes(row, size_t(rgb.width()));
    }
}

} // namespace qsnap
