#pragma once
// The images inside an icon file: finding them, choosing one for a size, and
// decoding a bitmap image with its AND mask. PNG images are left to the caller.
#include "codec/Bitmap.h"
#include "codec/Icon.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qsnap::codec {

struct IconEntry {
    // The image's own size and depth where its data say them, else the directory's.
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool png = false;
    std::span<const uint8_t> bytes;
};

// The directory's entries whose data lie inside the file, in directory order.
std::vector<IconEntry> iconEntries(const Icon &icon);

// The entry to show at `size` by `size`: that exact size, else the smallest larger
// one, else the largest smaller one; among equals the deepest.
std::optional<size_t> bestIconEntry(const std::vector<IconEntry> &entries, int size);

struct IconBitmap {
    Bitmap colour;
    // AND mask rows, top-down, `maskStride` bytes each: a set bit is transparent.
    // Rows the file does not hold are opaque.
    std::vector<uint8_t> mask;
    size_t maskStride = 0;
    // A 32-bit image whose fourth bytes are not all 0 carries its own transparency.
    bool alphaChannel = false;
};

// Throws EInvalidGraphic or EReadError for a damaged image, whose colour rows
// must all be present.
IconBitmap decodeIconBitmap(std::span<const uint8_t> bytes);

} // namespace qsnap::codec
