// writeBmp: what it writes reads back as the same bitmap, in the layout a BMP
// file has, for every header kind and depth and for every sample file.
#include "BitmapCompare.h"
#include "CodecTest.h"
#include "codec/PictureCodecs.h"

#include <random>

namespace qsnap::codec::test {

namespace {

// Reads four bytes, low byte first, as BMP stores its numbers. It does not check the range, so `at
// + 3` has to lie inside the file.
uint32_t u32At(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> written(const Bitmap &bitmap)
{
    VectorSink sink;
    writeBmp(bitmap, sink);
    return sink.buffer;
}

// The same seed gives the same bitmap, so a failure can be repeated. `bitfields` is left as it is
// by default, and callers that want explicit masks set it afterwards.
Bitmap filled(int width, int height, uint16_t bpp, DibHeader header, unsigned seed)
{
    Bitmap b;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = bpp;
    b.header = header;
    b.stride = Bitmap::strideFor(width, bpp);
    b.pixels = PixelBuffer(b.stride * size_t(height));
    std::mt19937 random(seed);
    // Padding, unused bits and the fourth byte of 32-bit pixels get random values too.
    // differenceBetween ignores these, and they show whether the writer lets them leak into places
    // that should be 0.
    for (size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels.data()[i] = uint8_t(random());
    // The table is full, so every random index has a colour. The top byte is cleared because a BMP
    // colour entry has only three bytes of colour.
    if (bpp <= 8)
        for (uint32_t i = 0; i < (1u << bpp); ++i)
            b.palette.push_back(random() & 0xFFFFFF);
    // Without bit fields, 16-bit pixels are 5-5-5. The masks are filled in because
    // differenceBetween compares them even when the file does not store them.
    if (bpp == 16)
        b.masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (bpp == 32)
        b.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    // The two resolutions differ, so swapping them would show up as a difference.
    b.xPelsPerMeter = 3780;
    b.yPelsPerMeter = 2835;
    return b;
}

CODEC_TEST(everyHeaderAndDepthReadsBackTheSame)
{
    const DibHeader headers[] = {DibHeader::Core, DibHeader::Info, DibHeader::V2, DibHeader::V3, DibHeader::V4, DibHeader::V5};
    unsigned seed = 1;
    for (DibHeader header : headers) {
        for (uint16_t bpp : {1, 4, 8, 16, 24, 32}) {
            // A core header is not used with these depths; readBmp refuses one at 16 bits as
            // invalid.
            if (header == DibHeader::Core && (bpp == 16 || bpp == 32))
                continue;
            // Odd widths leave partly used bytes and padding at the row ends.
            Bitmap b = filled(13, 5, bpp, header, ++seed);
            // A core header has no fields for the resolution, so any other value would be lost and
            // reported as a difference.
            if (header == DibHeader::Core)
                b.xPelsPerMeter = b.yPelsPerMeter = 0;
            const std::string name = "header " + std::to_string(int(header)) + ", " + std::to_string(bpp) + " bits";
            try {
                const std::string difference = differenceBetween(b, readBmp(written(b)));
                check(difference.empty(), name + ": " + difference);
            } catch (const std::exception &e) {
                fail(name + ": " + e.what());
            }
        }
    }
}

CODEC_TEST(bitFieldsAndProfilesReadBackTheSame)
{
    struct Case {
        const char *name;
        DibHeader header;
        uint16_t bpp;
        std::array<uint32_t, 4> masks;
    } cases[] = {
        {"info, 565", DibHeader::Info, 16, {0xF800, 0x07E0, 0x001F, 0}},
        {"info, alpha bit fields", DibHeader::Info, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"info, 10-10-10", DibHeader::Info, 32, {0x3FF00000, 0xFFC00, 0x3FF, 0}},
        {"V3, 4444", DibHeader::V3, 16, {0xF00, 0xF0, 0xF, 0xF000}},
        {"V5, alpha", DibHeader::V5, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    };
    for (const Case &c : cases) {
        Bitmap b = filled(7, 3, c.bpp, c.header, 7);
        // Set after filled(), whose default masks are replaced here. Both fields are compared
        // after reading back, so masks that return without the flag also count as a failure.
        b.bitfields = true;
        b.masks = c.masks;
        // Of these headers only V5 has room for a colour profile. Its seven bytes are deliberately
        // no multiple of four.
        if (c.header == DibHeader::V5)
            b.profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};
        try {
            const std::string difference = differenceBetween(b, readBmp(written(b)));
            check(difference.empty(), std::string(c.name) + ": " + difference);
        } catch (const std::exception &e) {
            fail(std::string(c.name) + ": " + e.what());
        }
    }
}

CODEC_TEST(aGrabIsWrittenAsAPlainBottomUpFile)
{
    Bitmap grab = filled(3, 2, 32, DibHeader::Info, 3);
    const auto file = written(grab);
    check(file.size() == 54 + 3 * 2 * 4, "54 header bytes and the rows");
    check(file[0] == 'B' && file[1] == 'M', "signature");
    check(u32At(file, 2) == file.size(), "file size");
    check(u32At(file, 10) == 54, "pixel offset");
    check(u32At(file, 14) == 40, "information header");
    check(u32At(file, 18) == 3 && u32At(file, 22) == 2, "positive height: bottom-up");
    // The bit count is only two bytes wide, so the first read also covers the low half of the
    // compression field; it equals 32 only if that half is 0. The read at 30 covers the whole
    // compression field.
    check(u32At(file, 28) == 32 && u32At(file, 30) == 0, "32 bits, BI_RGB");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows are 12 bytes long and the bottom one comes first: y = 1 starts at 54, y = 0 at
            // 66, and pixel x = 2 of the top row is at 74.
            const size_t at = 54 + size_t(1 - y) * 12 + size_t(x) * 4;
            check(std::equal(file.begin() + long(at), file.begin() + long(at) + 3, grab.row(y) + 4 * x), "colour bytes");
            check(file[at + 3] == 0, "unused fourth byte written as 0");
        }
}

CODEC_TEST(emptyBitmapWritesNothing)
{
    check(written(Bitmap{}).empty(), "no bytes");
}

CODEC_TEST(coreHeaderTooWideBecomesInfo)
{
    // A core header stores the width in 16 bits, at most 65535, so 70000 does not fit and the
    // writer has to choose the larger header.
    Bitmap b = filled(70000, 1, 8, DibHeader::Core, 4);
    const Bitmap back = readBmp(written(b));
    check(back.header == DibHeader::Info && back.width == 70000, "written with an information header");
}

CODEC_SAMPLE_TEST(everyLoadableSampleReadsBackTheSame)
{
    const auto dir = corpusDir();
    for (const char *folder : {"bmpsuite/g", "bmpsuite/q", "bmpsuite/b"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::string name = entry.path().filename().string();
            Bitmap first;
            try {
                // Some samples are broken, and whether they load is not the question here. Those
                // refused with the codec's own exception are passed over; once the first reading
                // has worked, an exception in the second round is a failure.
                first = readBmp(readFile(entry.path()));
            } catch (const Exception &) {
                continue;
            }
            try {
                const std::string difference = differenceBetween(first, readBmp(written(first)));
                check(difference.empty(), name + ": " + difference);
            } catch (const std::exception &e) {
                fail(name + ": " + e.what());
            }
        }
    }
}

} // namespace

} // namespace qsnap::codec::test
