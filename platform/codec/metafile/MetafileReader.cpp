// readMetafile: which form the content is, and the size it is shown at.
#include "codec/PictureCodecs.h"
#include "codec/metafile/MetafileHeaders.h"

#include "codec/ByteReader.h"
#include "codec/Exceptions.h"

#include <cstdlib>

namespace qsnap::codec {

namespace {

using namespace metafile;

constexpr int64_t kHundredthsMmPerInch = 2540;
constexpr int64_t kScreenPixelsPerInch = 96;
// Larger shown sizes come only from damaged headers, and would ask for images
// of gigabytes when drawn.
constexpr int64_t kMaxShownPixels = 32767;

int64_t mulDivRounded(int64_t value, int64_t numerator, int64_t denominator)
{
    return (value * numerator + denominator / 2) / denominator;
}

void setShownSize(Metafile &metafile, int64_t widthHundredthsMm, int64_t heightHundredthsMm)
{
    const int64_t width = mulDivRounded(widthHundredthsMm, kScreenPixelsPerInch, kHundredthsMmPerInch);
    const int64_t height = mulDivRounded(heightHundredthsMm, kScreenPixelsPerInch, kHundredthsMmPerInch);
    if (width > kMaxShownPixels || height > kMaxShownPixels)
        throw EInvalidGraphic::metafileTooLarge();
    metafile.widthHundredthsMm = int32_t(widthHundredthsMm);
    metafile.heightHundredthsMm = int32_t(heightHundredthsMm);
    metafile.width = int32_t(width);
    metafile.height = int32_t(height);
}

} // namespace

Metafile readMetafile(std::span<const uint8_t> file)
{
    // A zero-byte file is cut before its header, like any shorter than its header.
    ByteReader in(file);
    const uint32_t key = in.u32();

    Metafile metafile;
    if (key == kPlaceableKey) {
        const PlaceableHeader header = parsePlaceableHeader(file);
        metafile.kind = Metafile::Kind::Placeable;
        metafile.unitsPerInch = header.unitsPerInch;
        const int64_t unitsPerInch = header.unitsPerInch ? header.unitsPerInch : kDefaultUnitsPerInch;
        setShownSize(metafile, mulDivRounded(std::abs(header.bounds.width()), kHundredthsMmPerInch, unitsPerInch),
                     mulDivRounded(std::abs(header.bounds.height()), kHundredthsMmPerInch, unitsPerInch));
    } else {
        // Anything else must be an enhanced metafile; a Windows metafile without
        // the placeable header fails here as invalid.
        const EnhancedHeader header = parseEnhancedHeader(file);
        metafile.kind = Metafile::Kind::Enhanced;
        setShownSize(metafile, std::abs(header.frame.width()), std::abs(header.frame.height()));
    }
    metafile.fileBytes.assign(file.begin(), file.end());
    return metafile;
}

} // namespace qsnap::codec
