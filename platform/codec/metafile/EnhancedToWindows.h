#pragma once
// An enhanced metafile's drawing as Windows metafile records, for the placeable form.
#include "codec/Metafile.h"

#include <cstdint>
#include <vector>

namespace qsnap::codec::metafile {

// Logical units per picture pixel of the converted form: whole pixels would move
// every edge of a small picture by up to half a pixel, so each pixel gets up to 16
// units, as many as 16-bit coordinates allow with room for shapes that reach up
// to twice the picture's size beyond it.
int32_t windowsUnitsPerPixel(const Metafile &enhanced);

// The Windows metafile header and records (without the placeable header). The
// window runs from (0, 0) to the picture's shown size in those units.
std::vector<uint8_t> enhancedToWindows(const Metafile &enhanced);

} // namespace qsnap::codec::metafile
