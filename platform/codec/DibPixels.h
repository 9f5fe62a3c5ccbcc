#pragma once
// Decodes the pixel rows of a device-independent bitmap into the top-down rows
// of its Bitmap, within a memory budget decided before anything is allocated.
#include "codec/DibHeader.h"

#include <cstdint>
#include <span>

namespace qsnap::codec {

// Bytes of the decoded rows; EInvalidGraphic when the size cannot be represented.
size_t dibRowsSize(const Bitmap &bitmap);

// `data` runs from where the rows start to the end of the input. Rows cut short
// are kept, their missing pixels 0. Indexes past a short colour table are kept as
// they are (they show black). A size beyond what the input or the memory can
// stand for is EInvalidGraphic.
void decodeDibPixels(DibInfo &info, std::span<const uint8_t> data);

} // namespace qsnap::codec
