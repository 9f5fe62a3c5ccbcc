#include "Dib.h"

#include "ByteReader.h"

#include <algorithm>

namespace qsnap::codec::metafile {

namespace {

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
constexpr uint32_t kCoreHeaderSize = 12, kInfoHeaderSize = 40, kV2HeaderSize = 52;

struct DibHeader {
    size_t size = 0;
    int64_t width = 0, height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = kBiRgb;
    uint32_t coloursUsed = 0;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
};

std::optional<DibHeader> readHeader(ByteReader &in)
{
    DibHeader h;
    h.size = in.u32();
    if (h.size == kCoreHeaderSize) {
        h.width = in.u16();
        h.height = in.u16();
        in.skip(2);
        h.bitsPerPixel = in.u16();
        return h;
    }
    if (h.size < kInfoHeaderSize)
        return std::nullopt;
    h.width = in.i32();
    h.height = in.i32();
    in.skip(2);
    h.bitsPerPixel = in.u16();
    h.compression = in.u32();
    in.skip(12);
    h.coloursUsed = in.u32();
    in.skip(4);
    if (h.bitsPerPixel == 32 && h.compression == kBiRgb) {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }
    if (h.compression == kBiBitfields) {
        // A 40-byte header is followed by the masks; longer ones hold them.
        for (uint32_t &mask : h.masks)
            mask = in.u32();
    }
    in.seek(h.size >= kV2HeaderSize ? h.size : in.position());
    return h;
}

int shiftOf(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t channel(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = shiftOf(mask);
    const uint32_t max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

} // namespace

std::optional<DecodedDib> decodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, uint32_t usage)
{
    try {
        ByteReader in(info);
        const std::optional<DibHeader> header = readHeader(in);
        if (!header)
            return std::nullopt;
        const DibHeader &h = *header;
        const uint16_t bpp = h.bitsPerPixel;
        const bool supported = (h.compression == kBiRgb && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16
                                                            || bpp == 24 || bpp == 32))
                               || (h.compression == kBiBitfields && (bpp == 16 || bpp == 32));
        if (!supported || h.width <= 0 || h.height == 0)
            return std::nullopt;

        std::vector<uint32_t> palette;
        if (bpp <= 8) {
            const uint32_t full = 1u << bpp;
            const uint32_t count = h.coloursUsed && h.coloursUsed < full ? h.coloursUsed : full;
            for (uint32_t i = 0; i < count; ++i) {
                if (usage != kDibRgbColors) {
                    // Indexes into a palette we do not keep: shown as grey levels.
                    const uint32_t level = in.u16() & 0xFF;
                    palette.push_back(0xFF000000 | level * 0x010101);
                } else {
                    const uint8_t b = in.u8(), g = in.u8(), r = in.u8();
                    if (h.size != kCoreHeaderSize)
                        in.skip(1);
                    palette.push_back(0xFF000000 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
                }
            }
            palette.resize(full, 0xFF000000);
        }

        const size_t stride = ((size_t(h.width) * bpp + 31) / 32) * 4;
        const size_t rows = size_t(h.height < 0 ? -h.height : h.height);
        if (rows > bits.size() / stride)
            return std::nullopt;

        DecodedDib dib;
        dib.bottomUp = h.height > 0;
        dib.image.width = int32_t(h.width);
        dib.image.height = int32_t(rows);
        dib.image.pixels.resize(size_t(h.width) * rows);
        for (size_t y = 0; y < rows; ++y) {
            const uint8_t *row = bits.data() + (dib.bottomUp ? rows - 1 - y : y) * stride;
            uint32_t *out = dib.image.pixels.data() + y * size_t(h.width);
            for (size_t x = 0; x < size_t(h.width); ++x) {
                switch (bpp) {
                case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
                case 8: out[x] = palette[row[x]]; break;
                case 16:
                case 32: {
                    const uint32_t p = bpp == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8)
                                                 : uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8
                                                       | uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 3]) << 24;
                    out[x] = 0xFF000000 | uint32_t(channel(p, h.masks[0])) << 16
                             | uint32_t(channel(p, h.masks[1])) << 8 | channel(p, h.masks[2]);
                    break;
                }
                case 24:
                    out[x] = 0xFF000000 | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
                    break;
                }
            }
        }
        return dib;
    } catch (const EReadError &) {
        return std::nullopt;
    }
}

std::optional<DecodedDib> decodePackedDib(std::span<const uint8_t> dib, uint32_t usage)
{
    try {
        ByteReader in(dib);
        const std::optional<DibHeader> header = readHeader(in);
        if (!header)
            return std::nullopt;
        size_t colours = 0;
        if (header->bitsPerPixel <= 8) {
            const uint32_t full = 1u << header->bitsPerPixel;
            colours = header->coloursUsed && header->coloursUsed < full ? header->coloursUsed : full;
        }
        const size_t entrySize = usage != kDibRgbColors ? 2 : header->size == kCoreHeaderSize ? 3 : 4;
        const size_t infoSize = in.position() + colours * entrySize;
        if (infoSize > dib.size())
            return std::nullopt;
        return decodeDib(dib.first(infoSize), dib.subspan(infoSize), usage);
    } catch (const EReadError &) {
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
