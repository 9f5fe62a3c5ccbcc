#pragma once
// The enhanced metafile records that carry bitmaps, played into a device context
// through the codec's bitmap decoder. `in` stands after the record's type and size.
#include "codec/ByteReader.h"
#include "codec/metafile/DeviceContext.h"

#include <span>

namespace qsnap::codec::metafile {

// EMR_CREATEMONOBRUSH and EMR_CREATEDIBPATTERNBRUSHPT: a solid brush of the bitmap's mean colour.
void playPatternBrush(std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc);
// EMR_BITBLT and EMR_STRETCHBLT; without a bitmap they fill with the brush.
void playBlt(bool stretch, std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc);
void playStretchDiBits(std::span<const uint8_t> record, ByteReader &in, DeviceContext &dc);

} // namespace qsnap::codec::metafile
