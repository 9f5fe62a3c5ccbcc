#include "codec/metafile/Dib.h"

#include "codec/BitmapUnpack.h"
#include "codec/ByteReader.h"
#include "codec/DibFormat.h"
#include "codec/DibHeader.h"
#include "codec/DibPixels.h"

#include <algorithm>

namespace qsnap::codec::metafile {

namespace {

// Larger bitmaps come only from damaged records, and would ask for gigabytes at 32 bits.
constexpr size_t kMaxImagePixels = size_t(1) << 26;

// The header and colour table read from `info` by the codec's own decoder, the
// rows from `bits`, or, in a packed DIB, from what follows the colour table.
std::optional<DecodedDib> decode(ByteReader &info, std::optional<std::span<const uint8_t>> rows, uint32_t usage)
{
    DibInfo dib = readDibHeader(info, DibPlacement{.paletteIndexes = usage != kDibRgbColors});
    const std::span<const uint8_t> bits = rows ? *rows : info.upTo(info.remaining());
    const Bitmap &b = dib.bitmap;
    const bool compressed = dib.compression == dib::Rle4 || dib.compression == dib::Rle8;
    // A blit draws the bitmap whole: rows the record does not hold make it nothing.
    if ((!compressed && bits.size() < dibRowsSize(b)) || size_t(b.width) * size_t(b.height) > kMaxImagePixels)
        return std::nullopt;
    decodeDibPixels(dib, bits);

    DecodedDib decoded;
    decoded.bottomUp = !dib.topDown;
    decoded.image.width = b.width;
    decoded.image.height = b.height;
    decoded.image.pixels.resize(size_t(b.width) * size_t(b.height));
    for (int y = 0; y < b.height; ++y)
        unpackRow(b, y, decoded.image.pixels.data() + size_t(y) * size_t(b.width));
    // GDI's blits take no alpha from the bitmap.
    for (uint32_t &pixel : decoded.image.pixels)
        pixel |= 0xFF000000;
    return decoded;
}

} // namespace

std::optional<DecodedDib> decodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, uint32_t usage)
{
    try {
        ByteReader in(info);
        return decode(in, bits, usage);
    } catch (const Exception &) {
        return std::nullopt;
    }
}

std::optional<DecodedDib> decodePackedDib(std::span<const uint8_t> dib, uint32_t usage)
{
    try {
        ByteReader in(dib);
        return decode(in, std::nullopt, usage);
    } catch (const Exception &) {
        return std::nullopt;
    }
}

bool clampToImage(const Image &image, ImagePlacement &source)
{
    const int64_t left = std::max<int64_t>(source.sourceX, 0), top = std::max<int64_t>(source.sourceY, 0);
    const int64_t right = std::min<int64_t>(int64_t(source.sourceX) + source.sourceWidth, image.width);
    const int64_t bottom = std::min<int64_t>(int64_t(source.sourceY) + source.sourceHeight, image.height);
    if (right <= left || bottom <= top)
        return false;
    source.sourceX = int32_t(left);
    source.sourceY = int32_t(top);
    source.sourceWidth = int32_t(right - left);
    source.sourceHeight = int32_t(bottom - top);
    return true;
}

Color averageColor(const Image &image)
{
    uint64_t sum[3] = {};
    for (uint32_t p : image.pixels) {
        sum[0] += (p >> 16) & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += p & 0xFF;
    }
    const uint64_t n = image.pixels.empty() ? 1 : image.pixels.size();
    return {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)};
}

} // namespace qsnap::codec::metafile
