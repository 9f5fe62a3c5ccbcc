#include "DibHeader.h"

#include "DibFormat.h"
#include "Exceptions.h"

#include <cstdlib>

namespace qsnap::codec {

namespace {

// Pixels per metre beyond this (25 400 dpi) only come from a damaged header.
constexpr int64_t kMaxPelsPerMeter = 1'000'000;

bool knownHeaderSize(uint32_t size)
{
    switch (size) {
    case uint32_t(DibHeader::Core):
    case uint32_t(DibHeader::Info):
    case uint32_t(DibHeader::V2):
    case uint32_t(DibHeader::V3):
    case uint32_t(DibHeader::V4):
    case uint32_t(DibHeader::V5):
        return true;
    default:
        return false;
    }
}

bool validDepthForCompression(DibHeader header, uint16_t bpp, uint32_t compression)
{
    if (header == DibHeader::Core)
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
    switch (compression) {
    case dib::Rgb:
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    case dib::Rle8:
        return bpp == 8;
    case dib::Rle4:
        return bpp == 4;
    case dib::BitFields:
        return bpp == 16 || bpp == 32;
    case dib::AlphaBitFields:
        // Only the plain information header leaves room for a fourth mask after it.
        return header == DibHeader::Info && (bpp == 16 || bpp == 32);
    default:
        return false;
    }
}

bool plausibleDensity(int32_t pelsPerMeter)
{
    return std::llabs(int64_t(pelsPerMeter)) <= kMaxPelsPerMeter;
}

// How many colour table entries follow the header.
size_t colourCount(const DibInfo &info, uint32_t colorsUsed, size_t tableStart, const DibPlacement &placement)
{
    const uint16_t bpp = info.bitmap.bitsPerPixel;
    if (info.bitmap.header == DibHeader::Core) {
        if (!dib::isPaletted(bpp))
            return 0;
        // Some writers give a core header a shorter table and say so only by
        // where the pixels start.
        const size_t full = size_t(1) << bpp;
        const size_t offset = placement.pixelOffset;
        if (offset >= tableStart + 3 && offset < tableStart + 3 * full)
            return (offset - tableStart) / 3;
        return full;
    }
    if (dib::isPaletted(bpp)) {
        if (colorsUsed > (1u << bpp))
            throwInvalidBitmap();
        return colorsUsed ? colorsUsed : size_t(1) << bpp;
    }
    return colorsUsed;
}

void readMasks(ByteReader &reader, DibInfo &info, uint32_t headerSize)
{
    Bitmap &b = info.bitmap;
    const bool stated = info.compression == dib::BitFields || info.compression == dib::AlphaBitFields;
    if (headerSize >= uint32_t(DibHeader::V2)) {
        b.masks[0] = reader.u32();
        b.masks[1] = reader.u32();
        b.masks[2] = reader.u32();
        if (headerSize >= uint32_t(DibHeader::V3))
            b.masks[3] = reader.u32();
    }
    if (headerSize >= uint32_t(DibHeader::V4))
        {
        const auto tail = reader.bytes(headerSize - dib::kHeaderTailStart);
        b.headerTail.assign(tail.begin(), tail.end());
    }
    if (!stated) {
        b.masks = dib::defaultMasks(b.bitsPerPixel);
        return;
    }
    if (headerSize == uint32_t(DibHeader::Info)) {
        b.masks = {reader.u32(), reader.u32(), reader.u32(), 0};
        if (info.compression == dib::AlphaBitFields)
            b.masks[3] = reader.u32();
    }
    b.bitfields = true;
    if ((b.masks[0] | b.masks[1] | b.masks[2]) == 0)
        throwInvalidBitmap();
    if (b.bitsPerPixel == 16 && ((b.masks[0] | b.masks[1] | b.masks[2] | b.masks[3]) >> 16) != 0)
        throwInvalidBitmap();
}

} // namespace

void throwInvalidBitmap()
{
    throw EInvalidGraphic("ビットマップ イメージが不正です");
}

DibInfo readDibHeader(ByteReader &reader, const DibPlacement &placement)
{
    const uint32_t headerSize = reader.u32();
    if (!knownHeaderSize(headerSize))
        throwInvalidBitmap();
    if (!reader.has(headerSize - 4))
        throw EReadError();

    DibInfo info;
    Bitmap &b = info.bitmap;
    b.header = DibHeader(headerSize);
    int64_t height = 0;
    uint16_t planes = 0;
    uint32_t colorsUsed = 0;
    if (b.header == DibHeader::Core) {
        b.width = reader.u16();
        height = reader.u16();
        planes = reader.u16();
        b.bitsPerPixel = reader.u16();
    } else {
        b.width = reader.i32();
        height = reader.i32();
        planes = reader.u16();
        b.bitsPerPixel = reader.u16();
        info.compression = reader.u32();
        info.statedImageSize = reader.u32();
        b.xPelsPerMeter = reader.i32();
        b.yPelsPerMeter = reader.i32();
        colorsUsed = reader.u32();
        reader.skip(4); // colours important: a display hint
    }

    if (planes != 1 || b.width <= 0 || height == 0 || height == INT32_MIN)
        throwInvalidBitmap();
    if (!validDepthForCompression(b.header, b.bitsPerPixel, info.compression))
        throwInvalidBitmap();
    if (!plausibleDensity(b.xPelsPerMeter) || !plausibleDensity(b.yPelsPerMeter))
        throwInvalidBitmap();
    info.topDown = height < 0;
    height = std::llabs(height);
    // Compressed rows run from the bottom by definition; an icon image too.
    if (info.topDown && (info.compression == dib::Rle4 || info.compression == dib::Rle8 || placement.iconImage))
        throwInvalidBitmap();
    if (placement.iconImage) {
        height /= 2;
        if (height == 0)
            throwInvalidBitmap();
    }
    b.height = int32_t(height);
    b.stride = Bitmap::strideFor(b.width, b.bitsPerPixel);

    readMasks(reader, info, headerSize);
    if (b.header == DibHeader::V5) {
        const uint8_t *tail = b.headerTail.data();
        auto field = [tail](size_t at) {
            return uint32_t(tail[at]) | uint32_t(tail[at + 1]) << 8 | uint32_t(tail[at + 2]) << 16 |
                   uint32_t(tail[at + 3]) << 24;
        };
        info.profileOffset = field(dib::kTailProfileOffset);
        info.profileSize = field(dib::kTailProfileSize);
    }

    const size_t entrySize = b.header == DibHeader::Core ? 3 : 4;
    const size_t count = colourCount(info, colorsUsed, reader.position(), placement);
    if (count > reader.remaining() / entrySize)
        throw EReadError();
    b.palette.resize(count);
    for (uint32_t &colour : b.palette) {
        const auto entry = reader.bytes(entrySize);
        colour = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
    return info;
}

} // namespace qsnap::codec
