// writeMetafile: an enhanced metafile as read, or the placeable Windows form.
#include "EnhancedToWindows.h"
#include "MetafileHeaders.h"
#include "PictureCodecs.h"

#include <array>

namespace qsnap::codec {

namespace {

using namespace metafile;

void put16(uint8_t *p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

int16_t toUnits(int32_t hundredthsMm, uint16_t unitsPerInch)
{
    const int64_t units = (int64_t(hundredthsMm) * unitsPerInch + 1270) / 2540;
    return int16_t(units > INT16_MAX ? INT16_MAX : units);
}

std::array<uint8_t, kPlaceableHeaderSize> placeableHeader(const Metafile &metafile, uint16_t unitsPerInch)
{
    std::array<uint8_t, kPlaceableHeaderSize> header{};
    put16(&header[0], uint16_t(kPlaceableKey));
    put16(&header[2], uint16_t(kPlaceableKey >> 16));
    // handle 0, bounding box from (0, 0)
    put16(&header[10], uint16_t(toUnits(metafile.widthHundredthsMm, unitsPerInch)));
    put16(&header[12], uint16_t(toUnits(metafile.heightHundredthsMm, unitsPerInch)));
    put16(&header[14], unitsPerInch);
    // reserved 0
    put16(&header[20], placeableChecksum(std::span<const uint8_t>(header).first(20)));
    return header;
}

} // namespace

void writeMetafile(const Metafile &metafile, bool asPlaceable, ByteSink &sink)
{
    if (metafile.kind == Metafile::Kind::Enhanced && !asPlaceable) {
        sink.write(metafile.fileBytes.data(), metafile.fileBytes.size());
        return;
    }
    if (metafile.kind == Metafile::Kind::Placeable) {
        const uint16_t unitsPerInch = metafile.unitsPerInch ? metafile.unitsPerInch : kDefaultUnitsPerInch;
        const auto header = placeableHeader(metafile, unitsPerInch);
        sink.write(header.data(), header.size());
        sink.write(metafile.fileBytes.data() + kPlaceableHeaderSize, metafile.fileBytes.size() - kPlaceableHeaderSize);
        return;
    }
    const auto header = placeableHeader(metafile, uint16_t(kDefaultUnitsPerInch * windowsUnitsPerPixel(metafile)));
    const std::vector<uint8_t> records = enhancedToWindows(metafile);
    sink.write(header.data(), header.size());
    sink.write(records.data(), records.size());
}

} // namespace qsnap::codec
