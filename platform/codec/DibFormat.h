#pragma once
// Field values of the device-independent bitmap layout that BMP files and icon
// images share.
#include "codec/Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qsnap::codec::dib {

enum Compression : uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    AlphaBitFields = 6,
};

constexpr size_t kFileHeaderSize = 14;
// OS/2 2.x headers may stop after any field from 16 bytes to their full 64; the
// fields they share with the information header sit at the same offsets.
constexpr uint32_t kOs2MinHeaderSize = 16;
constexpr uint32_t kOs2MaxHeaderSize = 64;
constexpr uint16_t kFileSignature = 0x4D42; // "BM"

// Where a V4 or V5 header's tail starts: the bytes after the alpha mask.
constexpr size_t kHeaderTailStart = 56;
// Offsets of fields inside the tail: the colour space, and a V5 header's profile
// offset and size.
constexpr size_t kTailColourSpaceAt = 0;
constexpr size_t kTailProfileOffsetAt = 56;
constexpr size_t kTailProfileSizeAt = 60;
constexpr uint32_t kColourSpaceSrgb = 0x73524742; // 'sRGB'

// The masks that BI_RGB implies for the packed depths.
constexpr std::array<uint32_t, 4> kRgb555Masks{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<uint32_t, 4> kRgb888Masks{0xFF0000, 0x00FF00, 0x0000FF, 0};

inline std::array<uint32_t, 4> defaultMasks(uint16_t bitsPerPixel)
{
    if (bitsPerPixel == 16)
        return kRgb555Masks;
    if (bitsPerPixel == 32)
        return kRgb888Masks;
    return {};
}

inline bool isPaletted(uint16_t bitsPerPixel) { return bitsPerPixel <= 8; }

} // namespace qsnap::codec::dib
