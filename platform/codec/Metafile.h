#pragma once
// An enhanced or placeable Windows metafile as read.
#include <cstdint>
#include <vector>

namespace qsnap::codec {

struct Metafile {
    enum class Kind { Enhanced, Placeable };
    Kind kind = Kind::Enhanced;
    // The whole file as read: for a placeable metafile, the 22-byte header and the records.
    std::vector<uint8_t> fileBytes;
    // The size shown on the screen, at 96 pixels per inch.
    int32_t width = 0;
    int32_t height = 0;
    // The picture's size in 0.01 mm, the unit a placeable header is written from.
    int32_t widthHundredthsMm = 0;
    int32_t heightHundredthsMm = 0;
    // A placeable metafile's units per inch as its header states them (0 allowed).
    uint16_t unitsPerInch = 0;
};

} // namespace qsnap::codec
