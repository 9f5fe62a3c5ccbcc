#include "desktop/wayland/PngRows.h"

#include "desktop/CaptureError.h"
#include "picture/ScreenBitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace qsnap {

namespace {

struct Source {
    const uint8_t *data;
    size_t size;
    size_t at;
};

// Errors end the decoding (below); warnings about a file's ancillary chunks are no
// concern of a picture of the screen.
[[noreturn]] void stopDecoding(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void readFromSource(png_structp png, png_bytep out, png_size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "the picture ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng reports its errors by longjmp, so nothing between the setjmp and the end of
// this function may need destroying: it speaks in plain values, and the caller throws.
enum class Outcome { Decoded, Unreadable, WrongSize };

Outcome decodeRows(png_structp png, png_infop info, Source *source, QRect place, codec::Bitmap *bitmap)
{
    if (setjmp(png_jmpbuf(png)))
        return Outcome::Unreadable;
    png_set_read_fn(png, source, readFromSource);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (width != png_uint_32(place.width()) || height != png_uint_32(place.height()))
        return Outcome::WrongSize;
    // Whatever the file holds becomes 8-bit B, G, R and a fourth byte, as the bitmap's rows.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return Outcome::Unreadable;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < place.height(); ++y)
            png_read_row(png, bitmap->row(place.y() + y) + size_t(place.x()) * 4, nullptr);
    png_read_end(png, nullptr);
    return Outcome::Decoded;
}

} // namespace

void decodePngInto(const uint8_t *data, size_t size, QRect place, codec::Bitmap &bitmap, const std::string &desktop)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopDecoding, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw ECaptureError::unreadablePicture();
    }
    Source source{data, size, 0};
    const Outcome outcome = decodeRows(png, info, &source, place, &bitmap);
    png_destroy_read_struct(&png, &info, nullptr);
    if (outcome == Outcome::Unreadable)
        throw ECaptureError::unreadablePicture();
    if (outcome == Outcome::WrongSize)
        throw ECaptureError::incompletePicture(desktop);
    // The screen is opaque: a stray alpha below 255 would let the desktop show through.
    for (int y = 0; y < place.height(); ++y)
        fillUnusedBytes(reinterpret_cast<uint32_t *>(bitmap.row(place.y() + y)) + place.x(), size_t(place.width()));
}

} // namespace qsnap
