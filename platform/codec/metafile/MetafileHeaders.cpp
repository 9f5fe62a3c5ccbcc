#include "codec/metafile/MetafileHeaders.h"

#include "codec/ByteReader.h"
#include "codec/Exceptions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qsnap::codec::metafile {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr size_t kEnhancedRecordMinSize = 8;

Rect readRect32(ByteReader &in)
{
    Rect r;
    r.left = in.i32();
    r.top = in.i32();
    r.right = in.i32();
    r.bottom = in.i32();
    return r;
}

// Every record must lie inside the stated total, so the player can trust the
// chain. In a file that ends before its stated total, the records end where it
// does: a last record cut there is left out.
void checkRecordChain(std::span<const uint8_t> file, const EnhancedHeader &header, bool cut)
{
    ByteReader in(file.first(header.totalSize));
    in.seek(header.headerSize);
    while (in.remaining() > 0) {
        if (!in.has(kEnhancedRecordMinSize)) {
            if (cut)
                return;
            throw EInvalidGraphic::invalidMetafile(); // enhanced record cut by the stated total size
        }
        in.skip(4);
        const uint32_t size = in.u32();
        if (size < kEnhancedRecordMinSize)
            throw EInvalidGraphic::invalidMetafile(); // enhanced record size below its minimum
        if (size - kEnhancedRecordMinSize > in.remaining()) {
            if (cut)
                return;
            throw EInvalidGraphic::invalidMetafile(); // enhanced record size out of the file
        }
        in.skip(size - kEnhancedRecordMinSize);
    }
}

// An empty frame says nothing of the picture's size; the bounds in device pixels,
// which count their last pixel, say it through the reference device's resolution.
Rect frameFromBounds(const EnhancedHeader &header)
{
    const double hundredthsMmPerPixelX = 100 / header.devicePixelsPerMmX();
    const double hundredthsMmPerPixelY = 100 / header.devicePixelsPerMmY();
    auto scaled = [](int64_t pixels, double perPixel) {
        return int32_t(std::clamp(std::round(double(pixels) * perPixel), double(INT32_MIN), double(INT32_MAX)));
    };
    const Rect &b = header.bounds;
    if (b.right < b.left || b.bottom < b.top)
        return header.frame;
    return {scaled(b.left, hundredthsMmPerPixelX), scaled(b.top, hundredthsMmPerPixelY),
            scaled(int64_t(b.right) + 1, hundredthsMmPerPixelX), scaled(int64_t(b.bottom) + 1, hundredthsMmPerPixelY)};
}

} // namespace

EnhancedHeader parseEnhancedHeader(std::span<const uint8_t> file)
{
    // Anything that does not start as one is not an enhanced metafile, however short.
    ByteReader whole(file);
    if (whole.u32() != kEmrHeader)
        throw EInvalidGraphic::invalidMetafile(); // not an enhanced metafile
    ByteReader in(whole.bytes(kEnhancedHeaderMinSize - 4));
    EnhancedHeader header;
    header.headerSize = in.u32();
    header.bounds = readRect32(in);
    header.frame = readRect32(in);
    if (in.u32() != kEnhancedSignature)
        throw EInvalidGraphic::invalidMetafile(); // no enhanced metafile signature
    in.skip(4); // version
    header.totalSize = in.u32();
    in.skip(4 + 2 + 2 + 4 + 4 + 4); // records, handles, reserved, description, palette
    header.deviceWidthPixels = in.i32();
    header.deviceHeightPixels = in.i32();
    header.deviceWidthMm = in.i32();
    header.deviceHeightMm = in.i32();

    // Sizes that are not a multiple of 4 break the rule but not the reading.
    if (header.headerSize < kEnhancedHeaderMinSize)
        throw EInvalidGraphic::invalidMetafile(); // enhanced header size
    // A total smaller than the header contradicts itself: the file is not a metafile.
    if (header.totalSize < header.headerSize)
        throw EInvalidGraphic::invalidMetafile(); // enhanced total size smaller than its header
    if (header.headerSize > file.size())
        throw EReadError();
    const bool cut = header.totalSize > file.size();
    if (cut)
        header.totalSize = uint32_t(file.size());
    checkRecordChain(file, header, cut);
    if (header.frame.width() == 0 || header.frame.height() == 0)
        header.frame = frameFromBounds(header);
    return header;
}

uint16_t placeableChecksum(std::span<const uint8_t> firstTwentyBytes)
{
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < firstTwentyBytes.size() && i < 20; i += 2)
        sum ^= uint16_t(firstTwentyBytes[i] | firstTwentyBytes[i + 1] << 8);
    return sum;
}

PlaceableHeader parsePlaceableHeader(std::span<const uint8_t> file)
{
    ByteReader in(file);
    ByteReader placeable(in.bytes(kPlaceableHeaderSize));
    PlaceableHeader header;
    if (placeable.u32() != kPlaceableKey)
        throw EInvalidGraphic::invalidMetafile(); // not a placeable metafile
    placeable.skip(2); // handle
    header.bounds.left = placeable.i16();
    header.bounds.top = placeable.i16();
    header.bounds.right = placeable.i16();
    header.bounds.bottom = placeable.i16();
    header.unitsPerInch = placeable.u16();
    placeable.skip(4); // reserved
    const uint16_t checksum = placeable.u16();
    if (checksum != placeableChecksum(file.first(20)))
        throw EInvalidGraphic::invalidMetafile(); // placeable header checksum

    ByteReader windows(in.bytes(kWindowsHeaderSize));
    const uint16_t type = windows.u16();
    const uint16_t headerWords = windows.u16();
    if ((type != 1 && type != 2) || headerWords * 2 != kWindowsHeaderSize)
        throw EInvalidGraphic::invalidMetafile(); // Windows metafile header
    header.recordsOffset = in.position();
    return header;
}

} // namespace qsnap::codec::metafile
