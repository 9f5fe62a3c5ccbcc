#pragma once
// A new bitmap for pixels read off the screen, every page of it mapped at once.
#include "codec/Bitmap.h"

namespace qsnap {

// A bitmap of the size with an information header and its pixels not cleared (the
// grab overwrites each byte). Throws EOutOfResources when no bitmap of that size can
// be made.
codec::Bitmap newScreenBitmap(int width, int height, uint16_t bitsPerPixel);

} // namespace qsnap
