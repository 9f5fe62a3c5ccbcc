// The enhanced metafile records that carry bitmaps, beside the decoder they go through.
#include "codec/metafile/EnhancedBitmaps.h"

#include "codec/metafile/Dib.h"
#include "codec/metafile/EnhancedRecords.h"
#include "codec/metafile/RecordReading.h"

#include <algorithm>
#include <climits>

namespace qsnap::codec::metafile {

// Plays records that carry a bitmap by reading their fields in stored order, decoding the bitmap
// and passing the result to the device context. The offsets in a record count from its start, so
// the bitmap parts are cut from the whole record and not from the reader. A pattern brush becomes
// a solid one of the mean colour, or mid grey if decoding fails, so its index is filled either
// way. The two image methods draw nothing when decoding fails or the source part misses the image.
void playPatternBrush(std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc)
{
    const uint32_t index = in.u32(), usage = in.u32();
    const uint32_t offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(), cbBits = in.u32();
    const auto dib = decodeDib(slice(record, offBmi, cbBmi), slice(record, offBits, cbBits), usage);
    const Color color = dib ? averageColor(dib->image) : Color{128, 128, 128};
    dc.createObject(index, Brush{Brush::Style::Solid, color, 0});
}

void playBlt(bool stretch, std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc)
{
    in.skip(kBoundsSize);
    const PointF dest = readPoint32(in), destSize = readPoint32(in);
    const uint32_t rop = in.u32();
    const int32_t xSrc = in.i32(), ySrc = in.i32();
    in.skip(24 + 4); // source transform, background colour
    const uint32_t usage = in.u32();
    const uint32_t offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(), cbBits = in.u32();
    // Without stretching the record holds no source size, so the destination's is used: 100 by 50
    // units take 100 by 50 image pixels.
    int32_t srcWidth = int32_t(destSize.x), srcHeight = int32_t(destSize.y);
    if (stretch) {
        srcWidth = in.i32();
        srcHeight = in.i32();
    }
    // With no bitmap header there is nothing to decode, and the operation can only involve the
    // brush or a fixed colour.
    if (cbBmi == 0) {
        dc.patBlt(dest, destSize, rop);
        return;
    }
    auto dib = decodeDib(slice(record, offBmi, cbBmi), slice(record, offBits, cbBits), usage);
    // The source is the bitmap as a device shows it: y counts from the top.
    ImagePlacement source{xSrc, ySrc, srcWidth, srcHeight, {}, {}, {}};
    if (dib && clampToImage(dib->image, source))
        dc.drawImage(std::move(dib->image), source, dest, destSize, rop);
}

void playStretchDiBits(std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc)
{
    in.skip(kBoundsSize);
    const PointF dest = readPoint32(in);
    const int32_t xSrc = in.i32(), ySrc = in.i32(), srcWidth = in.i32(), srcHeight = in.i32();
    const uint32_t offBmi = in.u32(), cbBmi = in.u32(), offBits = in.u32(), cbBits = in.u32();
    const uint32_t usage = in.u32(), rop = in.u32();
    // The destination size comes last here, apart from its corner, so the reads must keep this
    // order.
    const PointF destSize = readPoint32(in);
    auto dib = decodeDib(slice(record, offBmi, cbBmi), slice(record, offBits, cbBits), usage);
    if (!dib)
        return;
    // A bottom-up bitmap counts its source rows from the bottom.
    const int64_t top = dib->bottomUp ? int64_t(dib->image.height) - ySrc - srcHeight : ySrc;
    // With height 100, ySrc 10 and srcHeight 30, a bottom-up source starts at row 60 from the top.
    // The sum is done in 64 bits and then limited, so extreme fields cannot wrap round into a
    // valid row.
    ImagePlacement source{xSrc, int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)), srcWidth, srcHeight,
                          {}, {}, {}};
    if (clampToImage(dib->image, source))
        dc.drawImage(std::move(dib->image), source, dest, destSize, rop);
}

} // namespace qsnap::codec::metafile
