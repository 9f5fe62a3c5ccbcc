#pragma once
// Run-length encoded rows (BI_RLE4, BI_RLE8), decoded into 4- or 8-bit rows.
#include "codec/Bitmap.h"

#include <cstdint>
#include <span>

namespace qsnap::codec {

// Pixels the runs skip or never reach are index 0; data ending before the
// end-of-bitmap mark leaves the rest so. As the tolerant readers do, a run is cut
// at the end of its row, and a row or delta beyond the picture ends the decoding,
// keeping what came before: nothing is written outside the bitmap.
void decodeRle(Bitmap &bitmap, bool fourBit, bool topDown, std::span<const uint8_t> data);

} // namespace qsnap::codec
