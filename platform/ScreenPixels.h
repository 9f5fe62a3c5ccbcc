#pragma once
// Pixel memory for a picture of the screen, however the desktop delivers it.
#include "codec/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace qsnap {

// Maps every whole page of [data, data + size) writable in one call. Touching them one
// by one costs a page fault each, which on a virtual machine is most of a grab's time.
// Where the kernel cannot, the first writes fault them in as before.
void MapPages(uint8_t *data, size_t size);

// The bytes of `height` rows of `stride` bytes. Throws EOutOfResources beyond any
// screen's size: such a bitmap is refused rather than attempted.
size_t ScreenPixelsSize(size_t stride, int32_t height);

// `height` rows of `stride` bytes, every page mapped at once. Throws EOutOfResources
// beyond any screen's size or when the memory cannot be had.
codec::PixelBuffer AllocateScreenPixels(size_t stride, int32_t height);

// A top-down 32-bit bitmap with red, green and blue in bytes 2, 1 and 0 (BI_RGB),
// the layout of a grab; its pixels are not cleared.
codec::Bitmap NewScreenBitmap(int32_t width, int32_t height);

} // namespace qsnap
