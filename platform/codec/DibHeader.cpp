/*
 * Parses a bitmap header, its masks and its colour table into a DibInfo, leaving the reader just
 * past the table. The header's own bytes are cut out into a second reader, so a field read cannot
 * run on into what follows, while the caller's reader supplies masks and colours stored after the
 * header. The order matters: size and depth are validated before the masks are read, and the masks
 * before the table, because masks after the header move the table's start. Malformed fields end in
 * throwInvalidBitmap, input that is too short in EReadError.
 */
#include "codec/DibHeader.h"

#include "codec/DibFormat.h"
#include "codec/Exceptions.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qsnap::codec {

namespace {

bool windowsHeaderSize(uint32_t size)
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

bool os2HeaderSize(uint32_t size)
{
    // The ranges overlap: 40, 52 and 56 lie between 16 and 64 but are Windows sizes, and those
    // win.
    return size >= dib::kOs2MinHeaderSize && size <= dib::kOs2MaxHeaderSize && !windowsHeaderSize(size);
}

bool validDepthForCompression(DibHeader header, bool os2, uint16_t bpp, uint32_t compression)
{
    if (header == DibHeader::Core)
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
    // OS/2 gives 3 and 4 to Huffman and 24-bit run-length coding, which nobody writes.
    if (os2 && compression != dib::Rgb && compression != dib::Rle8 && compression != dib::Rle4)
        return false;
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

// How many colour table entries follow the header. A count beyond the depth is
// taken as the depth's; where the BMP file header says the pixels start at an
// entry boundary inside the table, the table ends there (writers of short tables
// say so only that way).
size_t colourCount(const DibInfo &info, uint32_t colorsUsed, size_t tableStart, size_t entrySize,
                   const DibPlacement &placement)
{
    const uint16_t bpp = info.bitmap.bitsPerPixel;
    size_t count = colorsUsed;
    if (dib::isPaletted(bpp)) {
        const size_t full = size_t(1) << bpp;
        // A core header has no count field, and a count of 0 means the full table, such as 256
        // entries at 8 bits. Depths above 8 keep the stated count, since they may carry a table
        // too.
        count = info.bitmap.header == DibHeader::Core || colorsUsed == 0 ? full : std::min<size_t>(colorsUsed, full);
    }
    const size_t offset = placement.pixelOffset;
    // This can only shorten the table: with 4-byte entries from 54 and pixels at 118, (118 - 54) /
    // 4 leaves 16 entries. An offset of 0, or one that leaves no whole entry, changes nothing.
    if (offset >= tableStart + entrySize && (offset - tableStart) % entrySize == 0)
        count = std::min(count, (offset - tableStart) / entrySize);
    return count;
}

// Takes masks from `header` when the header is large enough to hold them, and from `after`, the
// input right behind it, for a plain information header. Either way `after` ends at the colour
// table.
void readMasks(ByteReader &header, ByteReader &after, DibInfo &info)
{
    Bitmap &b = info.bitmap;
    const uint32_t headerSize = uint32_t(b.header);
    const bool stated = info.compression == dib::BitFields || info.compression == dib::AlphaBitFields;
    if (headerSize >= uint32_t(DibHeader::V2)) {
        b.masks[0] = header.u32();
        b.masks[1] = header.u32();
        b.masks[2] = header.u32();
        if (headerSize >= uint32_t(DibHeader::V3))
            b.masks[3] = header.u32();
    }
    // Kept before the early return below, so that BI_RGB bitmaps hold on to their tail as well;
    // the V5 profile fields are read from it later.
    if (headerSize >= uint32_t(DibHeader::V4)) {
        const auto tail = header.bytes(headerSize - dib::kHeaderTailStart);
        b.headerTail.assign(tail.begin(), tail.end());
    }
    if (!stated) {
        // Without a bitfields compression the mask fields carry no meaning; they were read only to
        // advance to the tail, and the depth's masks replace them.
        b.masks = dib::defaultMasks(b.bitsPerPixel);
        return;
    }
    if (headerSize == uint32_t(DibHeader::Info)) {
        // Braced initialisers are evaluated left to right, so the three reads give red, green and
        // blue in that order.
        b.masks = {after.u32(), after.u32(), after.u32(), 0};
        if (info.compression == dib::AlphaBitFields)
            b.masks[3] = after.u32();
    }
    b.bitfields = true;
    // Alpha does not count here: a bitmap with only an alpha mask has no colour to show.
    if ((b.masks[0] | b.masks[1] | b.masks[2]) == 0)
        throwInvalidBitmap();
    // A 16-bit pixel has no bits above the low 16 for a mask to select.
    if (b.bitsPerPixel == 16 && ((b.masks[0] | b.masks[1] | b.masks[2] | b.masks[3]) >> 16) != 0)
        throwInvalidBitmap();
}

} // namespace

void throwInvalidBitmap()
{
    throw EInvalidGraphic::invalidBitmap();
}

DibInfo readDibHeader(ByteReader &reader, const DibPlacement &placement)
{
    const uint32_t headerSize = reader.u32();
    const bool os2 = os2HeaderSize(headerSize);
    if (!windowsHeaderSize(headerSize) && !os2)
        throwInvalidBitmap();
    // The stated size includes the four bytes just read.
    const auto headerBytes = reader.bytes(headerSize - 4);
    // An OS/2 header's missing fields are 0; it is kept as the information header it extends.
    std::array<uint8_t, uint32_t(DibHeader::Info) - 4> os2Fields{};
    // A 16-byte header supplies 12 bytes, up to the depth, so compression reads as 0, which is
    // BI_RGB. Of a 64-byte one only the first 36 bytes after the size are used.
    if (os2)
        std::copy_n(headerBytes.begin(), std::min(headerBytes.size(), os2Fields.size()), os2Fields.begin());
    ByteReader header(os2 ? std::span<const uint8_t>(os2Fields) : headerBytes);

    DibInfo info;
    Bitmap &b = info.bitmap;
    b.header = os2 ? DibHeader::Info : DibHeader(headerSize);
    int64_t height = 0;
    uint16_t planes = 0;
    uint32_t colorsUsed = 0;
    if (b.header == DibHeader::Core) {
        b.width = header.u16();
        height = header.u16();
        planes = header.u16();
        b.bitsPerPixel = header.u16();
    } else {
        b.width = header.i32();
        height = header.i32();
        planes = header.u16();
        b.bitsPerPixel = header.u16();
        info.compression = header.u32();
        header.skip(4); // image size: the rows say how long they are
        b.xPelsPerMeter = header.i32();
        b.yPelsPerMeter = header.i32();
        colorsUsed = header.u32();
        header.skip(4); // colours important: a display hint
    }

    // INT32_MIN is refused because its magnitude does not fit the 32-bit height stored below.
    if (planes != 1 || b.width <= 0 || height == 0 || height == INT32_MIN)
        throwInvalidBitmap();
    if (!validDepthForCompression(b.header, os2, b.bitsPerPixel, info.compression))
        throwInvalidBitmap();
    info.topDown = height < 0;
    height = std::llabs(height);
    // An icon image's rows run from the bottom by definition.
    if (info.topDown && placement.iconImage)
        throwInvalidBitmap();
    if (placement.iconImage) {
        // A stated 64 means 32 colour rows and 32 mask rows; a stated 1 halves to 0 and is
        // refused.
        height /= 2;
        if (height == 0)
            throwInvalidBitmap();
    }
    b.height = int32_t(height);
    b.stride = Bitmap::strideFor(b.width, b.bitsPerPixel);

    readMasks(header, reader, info);
    if (b.header == DibHeader::V5) {
        ByteReader tail(b.headerTail);
        tail.seek(dib::kTailProfileOffsetAt);
        info.profileOffset = tail.u32();
        tail.seek(dib::kTailProfileSizeAt);
        info.profileSize = tail.u32();
    }

    const size_t entrySize = placement.paletteIndexes ? 2 : b.header == DibHeader::Core ? 3 : 4;
    const size_t count = colourCount(info, colorsUsed, reader.position(), entrySize, placement);
    // Checked before the resize, so a forged count cannot ask for more entries than the input
    // holds. Dividing avoids a product that could overflow.
    if (count > reader.remaining() / entrySize)
        throw EReadError();
    b.palette.resize(count);
    for (uint32_t &colour : b.palette) {
        const auto entry = reader.bytes(entrySize);
        // A palette index shows its low byte as grey, so 0x40 becomes 0x404040; ordinary entries
        // are stored blue, green, red.
        colour = placement.paletteIndexes ? entry[0] * 0x010101u
                                          : uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
    return info;
}

} // namespace qsnap::codec
