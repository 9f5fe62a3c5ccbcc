#pragma once
// A bitmap's pixels at 32 bits: the one place its layouts become colours, for the
// screen's formats that Qt lacks and for bitmaps inside metafiles.
#include "codec/Bitmap.h"

#include <cstdint>

namespace qsnap::codec {

// Row `y` (top-down) as `width` pixels 0xAARRGGBB: palette indexes looked up, black
// past a short table; packed channels scaled to 0..255 and rounded (a 5-bit 16 is
// 132); alpha from an alpha mask, else opaque.
void unpackRow(const Bitmap &bitmap, int y, uint32_t *out);

} // namespace qsnap::codec
