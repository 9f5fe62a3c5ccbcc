/*
 * Serialises a bitmap as a BMP: it settles the header kind and compression first, then the size of
 * each part, then writes. The sizes must come first because the file header states the total and
 * the pixel offset, so what is counted there has to match what is emitted later. Headers, masks
 * and palette are gathered in one ByteWriter and leave in a single write, followed by the rows
 * bottom-up and then the profile. The size checks run before the first write, so a bitmap they
 * refuse leaves the sink untouched.
 */
#include "codec/PictureCodecs.h"

#include "codec/ByteReader.h"
#include "codec/ByteWriter.h"
#include "codec/DibFormat.h"
#include "codec/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qsnap::codec {

namespace {

// A core header has 16-bit dimensions and no compression field, so larger sizes and the 16- and
// 32-bit depths need another kind.
bool coreCanHold(const Bitmap &b)
{
    const uint16_t bpp = b.bitsPerPixel;
    return b.width <= 0xFFFF && b.height <= 0xFFFF && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24);
}

// The header kind the bitmap came with, unless its size or depth no longer fits a core header.
DibHeader headerFor(const Bitmap &b)
{
    return b.header == DibHeader::Core && !coreCanHold(b) ? DibHeader::Info : b.header;
}

uint32_t compressionFor(const Bitmap &b, DibHeader header)
{
    if (!b.bitfields || (b.bitsPerPixel != 16 && b.bitsPerPixel != 32))
        return dib::Rgb;
    // The information header has no mask fields, so this value is what tells a reader that four
    // masks follow it instead of three.
    return header == DibHeader::Info && b.masks[3] ? dib::AlphaBitFields : dib::BitFields;
}

// The V4/V5 bytes after the masks: the bitmap's own, or sRGB for a bitmap made here.
// A V5 tail points at the profile where this file puts it, or at none.
std::vector<uint8_t> tailFor(const Bitmap &b, DibHeader header, uint32_t profileOffset)
{
    // Meant for V4 and V5 only: 108 - 56 leaves 52 bytes, 124 - 56 leaves 68. An information
    // header would make the subtraction wrap.
    const size_t size = size_t(header) - dib::kHeaderTailStart;
    ByteWriter tail;
    if (b.headerTail.size() == size) {
        tail.bytes(b.headerTail);
    } else {
        tail.zeros(size);
        tail.u32At(dib::kTailColourSpaceAt, dib::kColourSpaceSrgb);
    }
    if (header == DibHeader::V5) {
        // The offset counts from the start of the information header, not of the file, which is
        // why the caller subtracts the file header's size.
        tail.u32At(dib::kTailProfileOffsetAt, b.profile.empty() ? 0 : profileOffset);
        tail.u32At(dib::kTailProfileSizeAt, uint32_t(b.profile.size()));
        const uint32_t linked = 0x4C494E4B, embedded = 0x4D424544; // 'LINK', 'MBED'
        ByteReader fields(tail.data());
        fields.seek(dib::kTailColourSpaceAt);
        const uint32_t space = fields.u32();
        // Without a profile, a colour space that says one is linked or embedded would refer to
        // nothing.
        if (b.profile.empty() && (space == linked || space == embedded))
            tail.u32At(dib::kTailColourSpaceAt, dib::kColourSpaceSrgb);
    }
    return tail.take();
}

// The fourth byte of a BI_RGB pixel is unused, but readers that find it non-zero
// take it for alpha; writing 0 keeps every reader showing the picture opaque.
// Rows go out in chunks of a few hundred kilobytes, cleared on the way.
void writeRowsWithoutFourthByte(const Bitmap &b, ByteSink &sink)
{
    constexpr size_t kChunkBytes = 256 * 1024;
    const size_t rowBytes = size_t(b.width) * 4;
    // At least one row, even when a row is larger than a chunk. A width of 1000 gives 4000-byte
    // rows, 65 to a chunk.
    const size_t rowsPerChunk = std::max<size_t>(1, kChunkBytes / rowBytes);
    std::vector<uint8_t> chunk(rowsPerChunk * rowBytes);
    size_t filled = 0;
    for (int y = b.height - 1; y >= 0; --y) {
        const uint8_t *in = b.row(y);
        uint8_t *out = chunk.data() + filled;
        for (size_t i = 0; i < rowBytes; i += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, in + i, 4);
            pixel &= 0x00FFFFFFu;
            std::memcpy(out + i, &pixel, 4);
        }
        filled += rowBytes;
        // The last row, y == 0, flushes a chunk that is only partly filled.
        if (filled == chunk.size() || y == 0) {
            sink.write(chunk.data(), filled);
            filled = 0;
        }
    }
}

} // namespace

void writeBmp(const Bitmap &b, ByteSink &sink)
{
    if (b.empty())
        return;
    const size_t fileStride = Bitmap::strideFor(b.width, b.bitsPerPixel);
    const size_t height = size_t(b.height);
    // The stride in memory may exceed the file's, and the last row needs only its file bytes to be
    // present.
    if (b.stride < fileStride || b.pixels.size() < b.stride * (height - 1) + fileStride)
        throw EWriteError();

    const DibHeader header = headerFor(b);
    const bool core = header == DibHeader::Core;
    const uint32_t compression = compressionFor(b, header);
    // Bytes of masks placed between an information header and the palette; V2 and later carry
    // their masks inside the header.
    const size_t masksAfter = header != DibHeader::Info || compression == dib::Rgb ? 0
                              : compression == dib::AlphaBitFields             ? 16
                                                                                : 12;
    const size_t paletteBytes = b.palette.size() * (core ? 3 : 4);
    // An 8-bit bitmap with an information header and 256 colours starts its pixels at 14 + 40 + 0
    // + 1024 = 1078.
    const uint64_t pixelOffset = dib::kFileHeaderSize + uint64_t(header) + masksAfter + paletteBytes;
    const uint64_t imageSize = uint64_t(fileStride) * height;
    const uint64_t fileSize = pixelOffset + imageSize + b.profile.size();
    // The size field has 32 bits; staying within it also means the casts of sizes and offsets
    // below lose nothing.
    if (fileSize > std::numeric_limits<uint32_t>::max())
        throw EWriteError();

    ByteWriter h;
    h.u16(dib::kFileSignature);
    h.u32(uint32_t(fileSize));
    h.u32(0);
    h.u32(uint32_t(pixelOffset));
    h.u32(uint32_t(header));
    if (core) {
        h.u16(uint16_t(b.width));
        h.u16(uint16_t(b.height));
        h.u16(1);
        h.u16(b.bitsPerPixel);
    } else {
        h.u32(uint32_t(b.width));
        // A positive height declares the rows bottom-up, the order in which they are written
        // below.
        h.u32(uint32_t(b.height));
        h.u16(1);
        h.u16(b.bitsPerPixel);
        h.u32(compression);
        h.u32(uint32_t(imageSize));
        h.u32(uint32_t(b.xPelsPerMeter));
        h.u32(uint32_t(b.yPelsPerMeter));
        h.u32(uint32_t(b.palette.size()));
        h.u32(0);
    }
    // V2 and later have mask fields even for BI_RGB; they then get the masks the depth implies.
    const auto masks = compression == dib::Rgb ? dib::defaultMasks(b.bitsPerPixel) : b.masks;
    if (header >= DibHeader::V2 || masksAfter) {
        const size_t count = header >= DibHeader::V3 || masksAfter == 16 ? 4 : 3;
        for (size_t i = 0; i < count; ++i)
            h.u32(masks[i]);
    }
    if (header >= DibHeader::V4)
        h.bytes(tailFor(b, header, uint32_t(pixelOffset - dib::kFileHeaderSize + imageSize)));
    // Little-endian order puts blue first: 0x112233 goes out as 33 22 11, with a zero byte after
    // it except in a core table.
    for (uint32_t colour : b.palette) {
        h.u16(uint16_t(colour));
        h.u8(uint8_t(colour >> 16));
        if (!core)
            h.u8(0);
    }
    sink.write(h.data().data(), h.size());

    if (b.bitsPerPixel == 32 && compression == dib::Rgb)
        writeRowsWithoutFourthByte(b, sink);
    else
        for (size_t i = 0; i < height; ++i)
            sink.write(b.row(int(height - 1 - i)), fileStride);
    // The profile has to come directly after the rows, where the V5 tail says it starts.
    if (!b.profile.empty())
        sink.write(b.profile.data(), b.profile.size());
}

} // namespace qsnap::codec
