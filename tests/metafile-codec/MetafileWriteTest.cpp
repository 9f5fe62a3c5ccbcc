// Writing metafiles: an enhanced one as read, and the placeable form with the
// header built from the picture's size.
#include "CodecTest.h"
#include "MetafileBuilder.h"
#include "codec/PictureCodecs.h"

namespace qsnap::codec::test {

namespace {

uint16_t le16(const std::vector<uint8_t> &b, size_t offset)
{
    return uint16_t(b[offset] | b[offset + 1] << 8);
}

std::vector<uint8_t> written(const Metafile &m, bool asPlaceable)
{
    VectorSink sink;
    writeMetafile(m, asPlaceable, sink);
    return sink.buffer;
}

// The placeable header's fields, with its checksum checked.
void checkPlaceableHeader(const std::vector<uint8_t> &out, int16_t right, int16_t bottom, uint16_t unitsPerInch,
                          const std::string &what)
{
    check(out.size() > 40, what + ": has a header");
    if (out.size() <= 40)
        return;
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= le16(out, i);
    check(le16(out, 0) == 0xCDD7 && le16(out, 2) == 0x9AC6, what + ": key");
    check(le16(out, 4) == 0 && le16(out, 6) == 0 && le16(out, 8) == 0, what + ": handle 0, box from (0, 0)");
    check(int16_t(le16(out, 10)) == right && int16_t(le16(out, 12)) == bottom,
          what + ": box to " + std::to_string(int16_t(le16(out, 10))) + "," + std::to_string(int16_t(le16(out, 12))));
    check(le16(out, 14) == unitsPerInch, what + ": units per inch " + std::to_string(le16(out, 14)));
    check(le16(out, 16) == 0 && le16(out, 18) == 0, what + ": reserved 0");
    check(le16(out, 20) == sum, what + ": checksum");
}

} // namespace

CODEC_TEST(enhancedWrittenAsReadUnlessPlaceable)
{
    std::vector<uint8_t> bytes = EmfBuilder().record(43, {0, 0, 100, 100}).bytes();
    bytes.resize(bytes.size() + 6, 0xAB); // bytes after the stated total are kept too
    const Metafile m = readMetafile(bytes);
    check(written(m, false) == bytes, "enhanced metafile written byte for byte");

    // 16 logical units to the pixel: 96 pixels at 1536 units per inch.
    const std::vector<uint8_t> placeable = written(m, true);
    checkPlaceableHeader(placeable, 1536, 1536, 1536, "enhanced as placeable");
    const Metafile again = readMetafile(placeable);
    check(again.kind == Metafile::Kind::Placeable && again.width == 96 && again.height == 96,
          "converted metafile reads back at the same size");
}

CODEC_TEST(placeableWrittenPlaceableUnderAnyName)
{
    struct Case {
        const char *name;
        WmfBuilder source;
        int16_t right, bottom;
        uint16_t unitsPerInch;
    };
    Case cases[] = {
        {"units kept", WmfBuilder(), 1000, 1000, 1000},
        {"box moved to the origin", WmfBuilder().bounds(-500, 250, 500, 1250, 1000), 1000, 1000, 1000},
        {"0 units per inch written as 96", WmfBuilder().bounds(0, 0, 192, 96, 0), 192, 96, 96},
    };
    for (Case &c : cases) {
        const std::vector<uint8_t> bytes = c.source.bytes();
        const Metafile m = readMetafile(bytes);
        for (bool asPlaceable : {false, true}) {
            const std::vector<uint8_t> out = written(m, asPlaceable);
            const std::string what = std::string(c.name) + (asPlaceable ? " (.wmf)" : " (other name)");
            checkPlaceableHeader(out, c.right, c.bottom, c.unitsPerInch, what);
            check(std::equal(out.begin() + 22, out.end(), bytes.begin() + 22, bytes.end()), what + ": records kept");
        }
    }
}

CODEC_SAMPLE_TEST(corpusMetafilesWrittenBack)
{
    const auto dir = corpusDir();
    for (const char *folder : {"emf", "wmf"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::vector<uint8_t> bytes = readFile(entry.path());
            Metafile m;
            try {
                m = readMetafile(bytes);
            } catch (const Exception &) {
                continue; // the refused files are covered by the outcome table
            }
            const std::string name = entry.path().filename().string();
            if (m.kind == Metafile::Kind::Enhanced)
                check(written(m, false) == bytes, name + ": written byte for byte");
            const Metafile placeable = readMetafile(written(m, true));
            check(placeable.kind == Metafile::Kind::Placeable, name + ": placeable form reads back");
            check(std::abs(placeable.width - m.width) <= 1 && std::abs(placeable.height - m.height) <= 1,
                  name + ": placeable form keeps the shown size");
        }
    }
}

} // namespace qsnap::codec::test
