#pragma once
// Pixel memory for a picture of the screen, however the desktop delivers it.
#include "codec/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace qsnap {

// `height` rows of `stride` bytes, every page mapped at once. Throws EOutOfResources
// beyond any screen's size or when the memory cannot be had.
codec::PixelBuffer AllocateScreenPixels(size_t stride, int32_t height);

// A top-down 32-bit bitmap with red, green and blue in bytes 2, 1 and 0 (BI_RGB),
// the layout of a grab; its pixels are not cleared.
codec::Bitmap NewScreenBitmap(int32_t width, int32_t height);

} // namespace qsnap
