#pragma once
// Compares two bitmaps the way a BMP file keeps them: header kind, depth, colours,
// masks and every pixel (padding bytes at the ends of rows do not count).
#include "codec/Bitmap.h"

#include <cstring>
#include <string>

namespace qsnap::codec::test {

inline uint32_t pixelAt(const Bitmap &b, int x, int y)
{
    const uint8_t *row = b.row(y);
    switch (b.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const unsigned bpp = b.bitsPerPixel, perByte = 8 / bpp;
        return (row[unsigned(x) / perByte] >> (8 - bpp * (unsigned(x) % perByte + 1))) & ((1u << bpp) - 1);
    }
    case 16:
        return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24:
        return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        // The fourth byte of an unmasked 32-bit pixel carries nothing.
        return b.bitfields ? v : v & 0xFFFFFF;
    }
    }
}

// The first difference, or an empty text when the bitmaps agree.
inline std::string differenceBetween(const Bitmap &a, const Bitmap &b)
{
    if (a.width != b.width || a.height != b.height)
        return "size";
    if (a.header != b.header)
        return "header kind";
    if (a.bitsPerPixel != b.bitsPerPixel)
        return "depth";
    if (a.palette != b.palette)
        return "colour table";
    if (a.bitfields != b.bitfields || a.masks != b.masks)
        return "masks";
    if (a.xPelsPerMeter != b.xPelsPerMeter || a.yPelsPerMeter != b.yPelsPerMeter)
        return "resolution";
    if (a.profile != b.profile)
        return "profile";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

} // namespace qsnap::codec::test
