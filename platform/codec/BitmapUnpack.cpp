/*
 * Expands one stored row into 32-bit pixels, choosing the path by depth: up to 8 bits through the
 * palette, 24 bits straight from the bytes, and the rest through one Channel per mask.
 */
#include "codec/BitmapUnpack.h"

#include <bit>
#include <cstring>

namespace qsnap::codec {

namespace {

constexpr uint32_t kOpaque = 0xFF000000;

// One colour channel of a packed pixel, scaled to 0..255 with rounding.
class Channel {
public:
    // max_ is computed from shift_, so shift_ has to stay declared before it.
    explicit Channel(uint32_t mask) : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), max_(mask >> shift_) {}
    uint32_t operator()(uint32_t pixel) const
    {
        // Adding half of max_ rounds to nearest: a 6-bit 32 gives (8160 + 31) / 63 = 130, not 129.
        // The product is 64-bit because a wide mask's value times 255 overflows 32 bits.
        return max_ ? uint32_t((uint64_t((pixel & mask_) >> shift_) * 255 + max_ / 2) / max_) : 0;
    }

private:
    uint32_t mask_;
    int shift_;
    uint32_t max_;
};

void unpackPacked(const Bitmap &b, const uint8_t *in, uint32_t *out)
{
    const Channel red(b.masks[0]), green(b.masks[1]), blue(b.masks[2]), alpha(b.masks[3]);
    for (int x = 0; x < b.width; ++x) {
        uint32_t pixel = 0;
        if (b.bitsPerPixel == 16)
            pixel = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
        else
            std::memcpy(&pixel, in + 4 * size_t(x), 4);
        const uint32_t a = b.masks[3] ? alpha(pixel) : 0xFF;
        out[x] = a << 24 | red(pixel) << 16 | green(pixel) << 8 | blue(pixel);
    }
}

} // namespace

void unpackRow(const Bitmap &b, int y, uint32_t *out)
{
    const uint8_t *in = b.row(y);
    const unsigned bpp = b.bitsPerPixel;
    if (bpp <= 8) {
        const unsigned perByte = 8 / bpp, mask = (1u << bpp) - 1;
        for (int x = 0; x < b.width; ++x) {
            // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0.
            const unsigned shift = 8 - bpp * (unsigned(x) % perByte + 1);
            const size_t index = (in[size_t(x) / perByte] >> shift) & mask;
            out[x] = index < b.palette.size() ? kOpaque | b.palette[index] : kOpaque;
        }
    } else if (bpp == 24) {
        for (int x = 0; x < b.width; ++x)
            out[x] = kOpaque | uint32_t(in[3 * x + 2]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x];
    } else {
        unpackPacked(b, in, out);
    }
}

} // namespace qsnap::codec
