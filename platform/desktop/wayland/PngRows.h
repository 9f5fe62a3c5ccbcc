#pragma once
// PNG pictures a desktop hands over, decoded by libpng straight into the rows of a
// screen bitmap: Qt's reader makes an image of its own and converts it, which took two
// to three times as long, and decoding is most of q_snap's part of a GNOME grab.
#include "codec/Bitmap.h"

#include <QRect>

#include <cstddef>
#include <cstdint>

namespace qsnap {

// Decodes the PNG in [data, data + size) into `place` of `bitmap`, a plain 32-bit
// screen bitmap that holds `place`; the PNG must be exactly `place`'s size. Any
// colour type and depth is taken; every pixel comes out opaque. Throws
// ECaptureError::unreadablePicture when the data is no whole PNG, and
// ECaptureError::incompletePicture (naming `desktop`) when its size is not `place`'s.
void decodePngInto(const uint8_t *data, size_t size, QRect place, codec::Bitmap &bitmap, const std::string &desktop);

} // namespace qsnap
