#include "desktop/wayland/PngRows.h"

#include "desktop/CaptureError.h"
#include "picture/ScreenBitmap.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>

namespace qsnap {

namespace {

// Errors end the decoding (below); warnings about a file's ancillary chunks are no
// concern of a picture of the screen.
[[noreturn]] void stopDecoding(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Fills `out` whole from the descriptor, waiting for bytes still to come; false at
// its end or on an error.
bool readWhole(int fd, png_bytep out, size_t length)
{
    while (length > 0) {
        const ssize_t count = read(fd, out, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        out += count;
        length -= size_t(count);
    }
    return true;
}

void readFromDescriptor(png_structp png, png_bytep out, png_size_t length)
{
    if (!readWhole(*static_cast<int *>(png_get_io_ptr(png)), out, length))
        png_error(png, "the picture ends early");
}

// libpng reports its errors by longjmp, so nothing between a setjmp and the end of its
// function may need destroying: these speak in plain values, and readPng() throws.
bool readHeader(png_structp png, png_infop info, png_uint_32 *width, png_uint_32 *height, int *passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // Whatever the file holds becomes 8-bit B, G, R and 0xFF, as an opaque bitmap's rows
    // in the same pass: the screen is opaque, and a stray alpha below 255 would let
    // the desktop show through.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(*width) * 4;
}

bool readRows(png_structp png, png_infop info, int passes, codec::Bitmap *bitmap)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < bitmap->height; ++y)
            png_read_row(png, bitmap->row(y), nullptr);
    png_read_end(png, info);
    return true;
}

// The read structures of one picture, let go however the reading ends.
struct PngReader {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopDecoding, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

} // namespace

codec::Bitmap readPng(int fd)
{
    png_byte signature[8];
    ssize_t first;
    do
        first = read(fd, signature, 1);
    while (first < 0 && errno == EINTR);
    if (first == 0)
        return {};
    if (first < 0 || !readWhole(fd, signature + 1, sizeof signature - 1) || png_sig_cmp(signature, 0, sizeof signature))
        throw ECaptureError::unreadablePicture();

    PngReader reader;
    if (!reader.info)
        throw ECaptureError::unreadablePicture();
    png_set_read_fn(reader.png, &fd, readFromDescriptor);
    png_set_sig_bytes(reader.png, sizeof signature);
    png_uint_32 width = 0, height = 0;
    int passes = 1;
    if (!readHeader(reader.png, reader.info, &width, &height, &passes))
        throw ECaptureError::unreadablePicture();
    // libpng refuses sizes past its own limits (a million pixels a side by default);
    // the picture home refuses what no screen could show.
    codec::Bitmap bitmap = newScreenBitmap(int32_t(width), int32_t(height));
    if (!readRows(reader.png, reader.info, passes, &bitmap))
        throw ECaptureError::unreadablePicture();
    return bitmap;
}

} // namespace qsnap
