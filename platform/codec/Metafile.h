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
};

} // namespace qsnap::codec
