#pragma once
// Device-independent bitmaps as metafile records carry them, decoded by the
// codec's one bitmap decoder (the one that reads BMP files and icon images).
#include "codec/metafile/DrawSink.h"

#include <optional>
#include <span>

namespace qsnap::codec::metafile {

constexpr uint32_t kDibRgbColors = 0;

struct DecodedDib {
    Image image;      // top-down
    bool bottomUp = true;
};

// `info` is the BITMAPINFO (header, masks, colour table), `bits` the pixel rows.
// Every layout a BMP file may have, run-length encoded ones included; nothing for
// a damaged header or for uncompressed rows that the bits do not hold completely.
// The pixels are opaque: GDI's blits take no alpha from the bitmap.
std::optional<DecodedDib> decodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, uint32_t usage);
// A packed DIB: the BITMAPINFO followed directly by the rows.
std::optional<DecodedDib> decodePackedDib(std::span<const uint8_t> dib, uint32_t usage);

// Clamps the placement's source part to the image; false when nothing of it is left.
bool clampToImage(const Image &image, ImagePlacement &source);

// The mean colour of the image: what a pattern brush made of it is drawn with.
Color averageColor(const Image &image);

} // namespace qsnap::codec::metafile
