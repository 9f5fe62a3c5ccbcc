#pragma once
// Pixel memory for a picture of the screen, however the desktop delivers it: every
// backend makes its pictures here. A 32-bit picture holds 0xFF in the byte above its
// colour: Qt paints an RGB32 image's fourth byte through to a window surface with
// alpha, and a compositor then blends the picture with what lies behind the window.
// The BMP writer writes that byte as 0, as the screen's own format has it.
#include "codec/Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>

class QImage;
class QPoint;

namespace qsnap {

// The fourth byte of a 32-bit pixel as every picture in memory holds it.
inline constexpr uint32_t UnusedByte = 0xFF000000u;

// Maps every whole page of [data, data + size) writable in one call. Touching them one
// by one costs a page fault each, which on a virtual machine is most of a grab's time.
// Where the kernel cannot, the first writes fault them in as before.
void mapPages(uint8_t *data, size_t size);

// The bytes of `height` rows of `stride` bytes. Throws EOutOfResources beyond any
// screen's size: such a bitmap is refused rather than attempted.
size_t screenPixelsSize(size_t stride, int32_t height);

// `height` rows of `stride` bytes, every page mapped at once. Throws EOutOfResources
// beyond any screen's size or when the memory cannot be had.
codec::PixelBuffer allocateScreenPixels(size_t stride, int32_t height);

// A top-down bitmap of the screen's pixel layout, without pixels yet: 32 bits with
// red, green and blue in bytes 2, 1 and 0 is a plain BI_RGB bitmap, any other layout
// states its masks.
codec::Bitmap screenBitmapLayout(int32_t width, int32_t height, uint16_t bitsPerPixel = 32,
                                 std::array<uint32_t, 3> masks = {0xFF0000, 0x00FF00, 0x0000FF});

// A plain 32-bit bitmap (the layout of a grab); its pixels are not cleared.
codec::Bitmap newScreenBitmap(int32_t width, int32_t height);

// A plain 32-bit bitmap of opaque black.
codec::Bitmap blackScreenBitmap(int32_t width, int32_t height);

// Sets the fourth byte of `count` 32-bit pixels to 0xFF.
void fillUnusedBytes(uint32_t *pixels, size_t count);
// The same over every pixel of a plain 32-bit bitmap.
void fillUnusedBytes(codec::Bitmap &bitmap);

// The image as a plain 32-bit bitmap, through Qt's conversion to RGB32 where it has
// another format. Throws EOutOfResources when the bitmap cannot be made; a null image
// gives an empty bitmap.
codec::Bitmap screenBitmapFromImage(const QImage &image);

// Writes the image's pixels into a plain 32-bit bitmap with their top-left at `at`,
// through Qt's conversion to RGB32 where it has another format; the image lies inside
// the bitmap. Throws EOutOfResources when the conversion cannot be made.
void copyImageInto(const QImage &image, codec::Bitmap &bitmap, QPoint at);

} // namespace qsnap
