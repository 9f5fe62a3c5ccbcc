#pragma once
// PNG pictures a desktop hands over, decoded by libpng straight into the rows of a
// screen bitmap as their bytes arrive: Qt's reader makes an image of its own and
// converts it, which took two to three times as long, and decoding is most of
// q_snap's part of a GNOME grab.
#include "codec/Bitmap.h"

#include <string>

namespace qsnap {

// Reads one PNG from `fd` (blocking) up to its end and returns it as a plain 32-bit
// screen bitmap, every pixel opaque; any colour type and depth is taken. An `fd` that
// ends before its first byte gives an empty bitmap: nothing was sent. Throws
// ECaptureError::unreadablePicture when what came is no whole PNG, and
// EOutOfResources when its bitmap cannot be made.
codec::Bitmap readPng(int fd);

} // namespace qsnap
