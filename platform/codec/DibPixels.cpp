#include "codec/DibPixels.h"

#include "codec/DibFormat.h"
#include "codec/DibRle.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace qsnap::codec {

namespace {

// The largest pixel buffer any bitmap may ask for.
constexpr size_t kMaxPixelBytes = size_t(1) << 30;
// How far uncompressed rows may reach past the end of a file cut short.
constexpr size_t kShortFileSlack = size_t(16) << 20;
// Compressed rows expand; beyond this ratio only a forged header asks for the memory.
constexpr size_t kRleExpansion = 256;
constexpr size_t kAlwaysAffordable = size_t(16) << 20;

size_t memoryLimit()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMaxPixelBytes;
    return std::min(kMaxPixelBytes, size_t(pages) / 2 * size_t(pageSize));
}

void allocateRows(DibInfo &info, size_t available, bool compressed)
{
    const size_t rows = dibRowsSize(info.bitmap);
    const size_t fromInput = (compressed ? available * kRleExpansion : available) + kShortFileSlack;
    // Asking the system costs a read of /proc; small bitmaps need not ask.
    if (rows > fromInput || (rows > kAlwaysAffordable && rows > memoryLimit()))
        throwInvalidBitmap();
    info.bitmap.pixels = PixelBuffer(rows);
}

// File rows are bottom-up unless the header says otherwise.
void copyRows(Bitmap &b, bool topDown, std::span<const uint8_t> data)
{
    const size_t stride = b.stride;
    const size_t height = size_t(b.height);
    if (topDown && data.size() >= stride * height) {
        std::memcpy(b.pixels.data(), data.data(), stride * height);
        return;
    }
    for (size_t i = 0; i < height; ++i) {
        uint8_t *row = b.row(int(topDown ? i : height - 1 - i));
        const size_t offset = i * stride;
        const size_t present = offset < data.size() ? std::min(stride, data.size() - offset) : 0;
        if (present)
            std::memcpy(row, data.data() + offset, present);
        std::memset(row + present, 0, stride - present);
    }
}

} // namespace

size_t dibRowsSize(const Bitmap &bitmap)
{
    size_t rows = 0;
    if (__builtin_mul_overflow(bitmap.stride, size_t(bitmap.height), &rows))
        throwInvalidBitmap();
    return rows;
}

void decodeDibPixels(DibInfo &info, std::span<const uint8_t> data)
{
    Bitmap &b = info.bitmap;
    const bool compressed = info.compression == dib::Rle4 || info.compression == dib::Rle8;
    allocateRows(info, data.size(), compressed);
    if (compressed)
        decodeRle(b, info.compression == dib::Rle4, info.topDown, data);
    else
        copyRows(b, info.topDown, data);
}

} // namespace qsnap::codec
