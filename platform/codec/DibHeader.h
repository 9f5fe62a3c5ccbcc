#pragma once
// Reads the information header of a device-independent bitmap with its colour
// masks and colour table: the part a BMP file and an icon image share.
#include "codec/Bitmap.h"
#include "codec/ByteReader.h"

#include <cstddef>
#include <cstdint>

namespace qsnap::codec {

// What the header says beyond the Bitmap itself; the bitmap has no pixels yet.
struct DibInfo {
    Bitmap bitmap;
    uint32_t compression = 0;
    bool topDown = false;
    // A V5 header's profile, counted from the start of the header.
    uint32_t profileOffset = 0;
    uint32_t profileSize = 0;
};

struct DibPlacement {
    // An icon image: the height counts the colour rows and the AND mask.
    bool iconImage = false;
    // Where the BMP file header says the pixels start; 0 when nothing says so.
    size_t pixelOffset = 0;
    // A metafile bitmap of DIB_PAL_COLORS: its table holds 16-bit indexes into a
    // palette we do not keep, shown as grey levels.
    bool paletteIndexes = false;
};

// Reads from the reader's position. Throws EInvalidGraphic for a header that
// fails the test and EReadError when the input ends before the colour table does.
// Sizes and densities the header states are not trusted for reading.
DibInfo readDibHeader(ByteReader &reader, const DibPlacement &placement);

[[noreturn]] void throwInvalidBitmap();

} // namespace qsnap::codec
