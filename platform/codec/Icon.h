#pragma once
// An icon file as read: its bytes are kept whole, so saving writes them back
// unchanged; the picture shown is decoded from them when drawn.
#include <cstdint>
#include <vector>

namespace qsnap::codec {

struct Icon {
    std::vector<uint8_t> fileBytes;
};

} // namespace qsnap::codec
