/*
 * Splits packed pixels into red, green and blue by the bitmap's colour masks, always in that
 * order. pixelRgb() widens the channels into one printable colour; firstDifference() compares them
 * unwidened and calls pixelRgb() only to word its message. Neither checks coordinates or changes
 * the bitmap.
 */
#include "PixelCompare.h"

#include <bit>
#include <cstring>

namespace qsnap::test {

namespace {

struct Channel {
    int shift = 0;
    int bits = 8;
};

// Takes a mask of adjoining bits: 0x07E0 has 5 trailing zeros and 6 set bits, so shift 5, bits 6.
Channel channelOf(uint32_t mask)
{
    return {std::countr_zero(mask), std::popcount(mask)};
}

// The masks a bitmap's pixels are packed by: plain 32 bpp is 8-8-8.
std::array<uint32_t, 3> masksOf(const codec::Bitmap &bitmap)
{
    if (bitmap.bitfields)
        return {bitmap.masks[0], bitmap.masks[1], bitmap.masks[2]};
    return {0xFF0000, 0x00FF00, 0x0000FF};
}

// The low byte comes first at 16 bpp; 32 bpp is copied in host order, without assuming that the
// row is aligned.
uint32_t packed(const codec::Bitmap &bitmap, int x, int y)
{
    const uint8_t *row = bitmap.row(y);
    if (bitmap.bitsPerPixel == 16)
        return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    uint32_t value;
    std::memcpy(&value, row + 4 * x, 4);
    return value;
}

// Repeats the value's own bits downwards, so that full intensity becomes 255: the 5-bit 0x15 is
// shifted to 0xA8, then 0xA8 >> 5 fills the low bits, giving 0xAD. Needs 1 to 8 bits.
uint32_t widen(uint32_t value, int bits)
{
    uint32_t wide = value << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        wide |= wide >> filled;
    return wide & 0xFF;
}

} // namespace

uint32_t pixelRgb(const codec::Bitmap &bitmap, int x, int y)
{
    const uint32_t value = packed(bitmap, x, y);
    uint32_t rgb = 0;
    for (uint32_t mask : masksOf(bitmap)) {
        const Channel channel = channelOf(mask);
        rgb = rgb << 8 | widen((value & mask) >> channel.shift, channel.bits);
    }
    return rgb;
}

QString firstDifference(const codec::Bitmap &bitmap, const QByteArray &rgb)
{
    if (rgb.size() != qsizetype(bitmap.width) * bitmap.height * 3)
        return QStringLiteral("sizes differ: %1 bytes for %2x%3").arg(rgb.size()).arg(bitmap.width).arg(bitmap.height);
    const std::array<uint32_t, 3> masks = masksOf(bitmap);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // Bits outside the masks, such as a byte above the colour, play no part in the
            // comparison.
            const uint32_t value = packed(bitmap, x, y);
            const auto *reference = reinterpret_cast<const uint8_t *>(rgb.constData()) + (size_t(y) * bitmap.width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                const Channel channel = channelOf(masks[c]);
                // Compared at the bitmap's own precision: the tool widened the same bits.
                if (((value & masks[c]) >> channel.shift) != uint32_t(reference[c] >> (8 - channel.bits)))
                    return QStringLiteral("pixel %1,%2 is %3, the reference has %4,%5,%6")
                        .arg(x).arg(y)
                        .arg(pixelRgb(bitmap, x, y), 6, 16, QLatin1Char('0'))
                        .arg(reference[0]).arg(reference[1]).arg(reference[2]);
            }
        }
    }
    return {};
}

} // namespace qsnap::test
