#pragma once
// An enhanced metafile's drawing as Windows metafile records, for the placeable form.
#include "Metafile.h"

#include <cstdint>
#include <vector>

namespace qsnap::codec::metafile {

// The Windows metafile header and records (without the placeable header). The
// logical units are pixels at 96 per inch, from (0, 0) to the picture's shown size.
std::vector<uint8_t> enhancedToWindows(const Metafile &enhanced);

} // namespace qsnap::codec::metafile
