// writeMetafile: an enhanced metafile as read, or the placeable Windows form.
#include "codec/ByteWriter.h"
#include "codec/PictureCodecs.h"
#include "codec/metafile/EnhancedToWindows.h"
#include "codec/metafile/MetafileHeaders.h"

namespace qsnap::codec {

namespace {

using namespace metafile;

int16_t toUnits(int32_t hundredthsMm, uint16_t unitsPerInch)
{
    // Adding half the divisor rounds to nearest, in 64 bits so the product cannot overflow: 2540
    // at 96 units per inch gives 96.
    const int64_t units = (int64_t(hundredthsMm) * unitsPerInch + 1270) / 2540;
    return int16_t(units > INT16_MAX ? INT16_MAX : units);
}

std::vector<uint8_t> placeableHeader(const Metafile &metafile, uint16_t unitsPerInch)
{
    ByteWriter header;
    header.u32(kPlaceableKey);
    header.u16(0); // handle
    header.i16(0); // bounding box from (0, 0)
    header.i16(0);
    header.i16(toUnits(metafile.widthHundredthsMm, unitsPerInch));
    header.i16(toUnits(metafile.heightHundredthsMm, unitsPerInch));
    header.u16(unitsPerInch);
    header.u32(0); // reserved
    // The fields so far make up exactly the 20 bytes the checksum covers, so it has to come last.
    header.u16(placeableChecksum(header.data()));
    return header.take();
}

} // namespace

void writeMetafile(const Metafile &metafile, bool asPlaceable, ByteSink &sink)
{
    if (metafile.kind == Metafile::Kind::Enhanced && !asPlaceable) {
        sink.write(metafile.fileBytes.data(), metafile.fileBytes.size());
        return;
    }
    // Only the placeable header is rebuilt, with its box moved to (0, 0); the bytes after it are
    // copied unchanged.
    if (metafile.kind == Metafile::Kind::Placeable) {
        const uint16_t unitsPerInch = metafile.unitsPerInch ? metafile.unitsPerInch : kDefaultUnitsPerInch;
        const auto header = placeableHeader(metafile, unitsPerInch);
        sink.write(header.data(), header.size());
        sink.write(metafile.fileBytes.data() + kPlaceableHeaderSize, metafile.fileBytes.size() - kPlaceableHeaderSize);
        return;
    }
    // Must use the same factor as enhancedToWindows, or header and window disagree on size. A
    // picture 1000 pixels wide and no taller gets 6 units per pixel, hence 576 per inch.
    const auto header = placeableHeader(metafile, uint16_t(kDefaultUnitsPerInch * windowsUnitsPerPixel(metafile)));
    // Converted before the first write, so an exception here leaves the sink without a lone
    // header.
    const std::vector<uint8_t> records = enhancedToWindows(metafile);
    sink.write(header.data(), header.size());
    sink.write(records.data(), records.size());
}

} // namespace qsnap::codec
