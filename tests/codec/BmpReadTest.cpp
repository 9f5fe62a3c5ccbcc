// readBmp on small files built byte by byte: where each kind of damage leads,
// and what the pixels of the less common layouts decode to.
#include "BmpBytes.h"
#include "CodecTest.h"
#include "codec/PictureCodecs.h"

#include <climits>
#include <functional>

namespace qsnap::codec::test {

namespace {

// Entry i has the value i in all three colour bytes, for example 0x050505 for entry 5, so an entry
// read from the wrong place is easy to recognise.
std::vector<uint32_t> greys(int count)
{
    std::vector<uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(uint32_t(i) * 0x010101u);
    return palette;
}

// A 2x2 8-bit bitmap with a full table, changed by `edit`.
std::vector<uint8_t> pal8(const std::function<void(BmpFields &)> &edit)
{
    // Each row is two indexes and two padding bytes, and the bottom row comes first: {1, 2} is the
    // lower row, {3, 4} the upper. Unedited, the table runs from byte 54 to 1078 and the file is
    // 1086 bytes long. `edit` works on the fields before the bytes are laid out, so the offset and
    // file size follow its changes.
    BmpFields f;
    f.palette = greys(256);
    f.pixels = {1, 2, 0, 0, 3, 4, 0, 0};
    edit(f);
    return bmpFile(f);
}

// The vector is taken by value, so the caller's file stays whole and can be cut again. Callers
// pass sizes below the file's; a larger one would append zeros.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A complete file and the way readBmp must end on it: a normal return or one of its two kinds of
// exception.
struct OutcomeCase {
    const char *name;
    std::vector<uint8_t> file;
    Outcome expected;
};

std::vector<OutcomeCase> outcomeCases()
{
    // The expectations follow a pattern. A file that ends before its headers, masks or colour
    // table are complete is a read error; header values that cannot be used are invalid; missing
    // rows and odd values in fields that do not decide the layout still load. The length comes
    // before the signature: 10 bytes without BM are a read error, not an invalid file.
    const auto good = pal8([](BmpFields &) {});
    auto notBm = good;
    notBm[0] = 'X';
    // The cuts are placed by the layout: 54 + 100 lies inside the 1024-byte table, and 60 inside
    // the second of three masks stored from byte 54 to 66. The huge sizes must be refused as
    // invalid and not by running out of memory: 30000 x 30000 at 32 bits is 3.6 billion bytes, and
    // an exception such as bad_alloc would be reported by outcomeOf as a failure.
    return {
        {"empty file", {}, Outcome::Loads},
        {"shorter than the file header", cut(good, 13), Outcome::ReadError},
        {"file header only", cut(good, 14), Outcome::ReadError},
        {"no BM signature", notBm, Outcome::Invalid},
        {"no BM signature, shorter than the file header", cut(notBm, 10), Outcome::ReadError},
        {"ends inside the information header", cut(good, 30), Outcome::ReadError},
        {"ends inside the colour table", cut(good, 54 + 100), Outcome::ReadError},
        {"ends inside the bit-field masks",
         cut(pal8([](BmpFields &f) { f.bitsPerPixel = 16; f.compression = 3; f.masks = {0xF800, 0x7E0, 0x1F}; f.palette = {}; }), 60),
         Outcome::ReadError},
        {"rows cut short", cut(good, good.size() - 3), Outcome::Loads},
        {"OS/2 2.x header of 64 bytes", pal8([](BmpFields &f) { f.headerSize = 64; }), Outcome::Loads},
        {"OS/2 2.x header of 16 bytes", pal8([](BmpFields &f) { f.headerSize = 16; }), Outcome::Loads},
        {"OS/2 2.x header, Huffman compression", pal8([](BmpFields &f) { f.headerSize = 64; f.bitsPerPixel = 1; f.compression = 3; f.palette = greys(2); }), Outcome::Invalid},
        {"header size between OS/2 and V4", pal8([](BmpFields &f) { f.headerSize = 65; }), Outcome::Invalid},
        {"header size below OS/2's", pal8([](BmpFields &f) { f.headerSize = 14; }), Outcome::Invalid},
        {"no planes", pal8([](BmpFields &f) { f.planes = 0; }), Outcome::Invalid},
        {"zero width", pal8([](BmpFields &f) { f.width = 0; }), Outcome::Invalid},
        {"negative width", pal8([](BmpFields &f) { f.width = -2; }), Outcome::Invalid},
        {"zero height", pal8([](BmpFields &f) { f.height = 0; }), Outcome::Invalid},
        {"most negative height", pal8([](BmpFields &f) { f.height = INT32_MIN; }), Outcome::Invalid},
        {"2 bits per pixel", pal8([](BmpFields &f) { f.bitsPerPixel = 2; f.palette = greys(4); }), Outcome::Invalid},
        {"RLE8 at 4 bits", pal8([](BmpFields &f) { f.bitsPerPixel = 4; f.compression = 1; f.palette = greys(16); }), Outcome::Invalid},
        {"bit fields at 24 bits", pal8([](BmpFields &f) { f.bitsPerPixel = 24; f.compression = 3; f.masks = {0xFF0000, 0xFF00, 0xFF}; f.palette = {}; }), Outcome::Invalid},
        {"bit fields without masks", pal8([](BmpFields &f) { f.bitsPerPixel = 32; f.compression = 3; f.masks = {0, 0, 0}; f.palette = {}; }), Outcome::Invalid},
        {"16-bit masks wider than 16 bits", pal8([](BmpFields &f) { f.bitsPerPixel = 16; f.compression = 3; f.masks = {0xFF0000, 0xFF00, 0xFF}; f.palette = {}; }), Outcome::Invalid},
        {"alpha bit fields in a V4 header", pal8([](BmpFields &f) { f.headerSize = 108; f.bitsPerPixel = 32; f.compression = 6; f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; f.palette = {}; }), Outcome::Invalid},
        {"JPEG compression", pal8([](BmpFields &f) { f.bitsPerPixel = 0; f.compression = 4; f.palette = {}; }), Outcome::Invalid},
        {"core header at 16 bits", pal8([](BmpFields &f) { f.headerSize = 12; f.bitsPerPixel = 16; f.palette = {}; }), Outcome::Invalid},
        {"more colours than the depth has: the depth's", pal8([](BmpFields &f) { f.colorsUsed = 257; f.palette = greys(257); }), Outcome::Loads},
        {"index outside a short table: kept", pal8([](BmpFields &f) { f.colorsUsed = 4; f.palette = greys(4); }), Outcome::Loads},
        {"indexes inside a short table", pal8([](BmpFields &f) { f.colorsUsed = 5; f.palette = greys(5); }), Outcome::Loads},
        {"4 bits, padding nibble outside a short table", pal8([](BmpFields &f) { f.width = 3; f.bitsPerPixel = 4; f.colorsUsed = 2; f.palette = greys(2); f.pixels = {0x10, 0x1F, 0, 0, 0x01, 0x0F, 0, 0}; }), Outcome::Loads},
        {"4 bits, last pixel outside a short table", pal8([](BmpFields &f) { f.width = 3; f.bitsPerPixel = 4; f.colorsUsed = 2; f.palette = greys(2); f.pixels = {0x10, 0x1F, 0, 0, 0x01, 0x20, 0, 0}; }), Outcome::Loads},
        {"compressed rows top-down", pal8([](BmpFields &f) { f.compression = 1; f.height = -2; f.pixels = {0, 1}; }), Outcome::Loads},
        {"absurd resolution", pal8([](BmpFields &f) { f.pelsPerMeter = 30'000'000; }), Outcome::Loads},
        {"absurd stated image size", pal8([](BmpFields &f) { f.imageSize = 2'000'000'000; }), Outcome::Loads},
        {"stated image size a little off", pal8([](BmpFields &f) { f.imageSize = 10; }), Outcome::Loads},
        {"30000 x 30000 at 32 bits in a few bytes", pal8([](BmpFields &f) { f.width = f.height = 30000; f.bitsPerPixel = 32; f.palette = {}; }), Outcome::Invalid},
        {"60000 x 60000 compressed in a few bytes", pal8([](BmpFields &f) { f.width = f.height = 60000; f.compression = 1; f.pixels = {0, 1}; }), Outcome::Invalid},
        {"widest row whose size overflows", pal8([](BmpFields &f) { f.width = INT32_MAX; f.height = INT32_MAX; f.bitsPerPixel = 32; f.palette = {}; }), Outcome::Invalid},
        {"pixel offset past the end", pal8([](BmpFields &f) { f.pixelOffset = 5000; }), Outcome::Loads},
        {"pixel offset inside the colour table", pal8([](BmpFields &f) { f.pixelOffset = 60; }), Outcome::Loads},
    };
}

CODEC_TEST(damagedHeadersEndAsChosen)
{
    // A wrong outcome is recorded and the loop goes on, so one run lists all the cases that
    // differ.
    for (const OutcomeCase &c : outcomeCases()) {
        const Outcome got = outcomeOf([&] { readBmp(c.file); }, c.name);
        check(got == c.expected, std::string(c.name) + ": " + outcomeName(got) + ", expected " + outcomeName(c.expected));
    }
    // The stated file size is ignored too: patch it in a file that is complete otherwise.
    auto forged = pal8([](BmpFields &) {});
    // Bytes 2 to 5 hold the file size, low byte first. With the top byte left at 0 the file now
    // claims 0x7F7F7F, or 8355711 bytes, instead of 1086.
    forged[2] = forged[3] = forged[4] = 0x7F;
    check(outcomeOf([&] { readBmp(forged); }, "forged file size") == Outcome::Loads, "absurd stated file size is ignored");
}

// Nothing at all is a valid empty picture, while 10 or 13 bytes are a read error. It is the
// counterpart of writeBmp, which writes no bytes for an empty bitmap.
CODEC_TEST(zeroBytesAreAnEmptyBitmap)
{
    const Bitmap b = readBmp({});
    check(b.empty() && b.width == 0 && b.height == 0, "zero bytes give a 0 x 0 bitmap");
}

// `width` counts pixels, while a row counts bytes: five 4-bit pixels take three bytes, the last
// half used. The number of rows serves as the expected height.
struct PixelCase {
    const char *name;
    std::vector<uint8_t> file;
    int width;
    // Expected rows top-down, only the bytes that hold pixels.
    std::vector<std::vector<uint8_t>> rows;
};

// `data` is the compressed stream as it stands in the file. A negative height is passed through
// and makes the rows top-down; the table has every colour of the depth, so no index falls outside
// it.
std::vector<uint8_t> rle(int width, int height, bool fourBit, std::vector<uint8_t> data)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = fourBit ? 4 : 8;
    // In the BMP format, compression 1 is RLE8 and goes with 8 bits per pixel, 2 is RLE4 and goes
    // with 4. A mismatched pair is refused, as the outcome cases show.
    f.compression = fourBit ? 2 : 1;
    f.palette = greys(fourBit ? 16 : 256);
    f.pixels = std::move(data);
    return bmpFile(f);
}

// A one-row 32-bit bitmap of two pixels, the second with a non-zero fourth byte.
std::vector<uint8_t> rgb32(const std::function<void(BmpFields &)> &edit)
{
    // The bytes of a pixel are blue, green, red and a fourth one. The fourth is 0 in the first
    // pixel and 0x80 in the second, which tells a byte that was kept from one that was
    // overwritten.
    BmpFields f;
    f.height = 1;
    f.bitsPerPixel = 32;
    f.pixels = {1, 2, 3, 0, 4, 5, 6, 0x80};
    edit(f);
    return bmpFile(f);
}

// Rows are listed top-down even though most files store them bottom-up, so the first row in the
// data is usually the last one expected here.
std::vector<PixelCase> pixelCases()
{
    // In the compressed streams {3, 7} is a run of three 7s, {0, 0} ends the line, {0, 1} ends the
    // bitmap and {0, 2, dx, dy} moves on. In the delta case {1, 5} leaves the position at x = 1 in
    // the bottom row; moving by 2 and 2 gives x = 3 two rows up, where the 6 lands. {0, 3, 5, 6,
    // 7, 0} copies three bytes as they are, and its last 0 only pads the run to an even length.
    return {
        {"bottom-up rows", pal8([](BmpFields &) {}), 2, {{3, 4}, {1, 2}}},
        {"top-down rows", pal8([](BmpFields &f) { f.height = -2; }), 2, {{1, 2}, {3, 4}}},
        {"rows cut short are 0", cut(pal8([](BmpFields &) {}), 54 + 1024 + 5), 2, {{3, 0}, {1, 2}}},
        {"pixel offset past the end gives 0", pal8([](BmpFields &f) { f.pixelOffset = 5000; }), 2, {{0, 0}, {0, 0}}},
        {"pixel offset inside the table: rows follow it", pal8([](BmpFields &f) { f.pixelOffset = 60; }), 2, {{3, 4}, {1, 2}}},
        {"RLE8 encoded runs and end of line", rle(4, 2, false, {3, 7, 0, 0, 2, 9, 0, 1}), 4, {{9, 9, 0, 0}, {7, 7, 7, 0}}},
        {"RLE8 odd absolute run is padded", rle(4, 2, false, {0, 3, 5, 6, 7, 0, 0, 0, 1, 8, 0, 1}), 4, {{8, 0, 0, 0}, {5, 6, 7, 0}}},
        {"RLE8 delta skips pixels and rows", rle(4, 3, false, {1, 5, 0, 2, 2, 2, 1, 6, 0, 1}), 4, {{0, 0, 0, 6}, {0, 0, 0, 0}, {5, 0, 0, 0}}},
        {"RLE8 end of bitmap leaves the rest 0", rle(2, 2, false, {2, 4, 0, 1, 2, 9}), 2, {{0, 0}, {4, 4}}},
        {"RLE8 cut short keeps what came", rle(3, 2, false, {3, 4, 0, 0, 0, 3, 1}), 3, {{1, 0, 0}, {4, 4, 4}}},
        {"RLE4 runs alternate two colours", rle(5, 1, true, {5, 0x12, 0, 1}), 5, {{0x12, 0x12, 0x10}}},
        {"RLE4 absolute run", rle(4, 1, true, {0, 3, 0xAB, 0xC0, 0, 1}), 4, {{0xAB, 0xC0}}},
        {"RLE8 top-down", rle(2, -2, false, {2, 1, 0, 0, 2, 2, 0, 1}), 2, {{1, 1}, {2, 2}}},
        // Runs and rows beyond the picture, as other programs write them: cut at the
        // row end, and the decoding ends at the last row or at a delta leaving the picture.
        {"RLE8 run past the row end is cut", rle(2, 2, false, {3, 1, 0, 0, 2, 5, 0, 1}), 2, {{5, 5}, {1, 1}}},
        {"RLE8 rows padded to 4 pixels, as ImageMagick writes them", rle(3, 2, false, {4, 7, 0, 0, 4, 8, 0, 0, 0, 1}), 3, {{8, 8, 8}, {7, 7, 7}}},
        {"RLE8 absolute run past the row end is cut", rle(2, 1, false, {0, 3, 1, 2, 3, 0, 0, 1}), 2, {{1, 2}}},
        {"RLE4 run past the row end is cut", rle(3, 1, true, {6, 0x12, 0, 1}), 3, {{0x12, 0x10}}},
        {"RLE8 delta past the right edge ends it", rle(2, 2, false, {1, 4, 0, 2, 3, 0, 2, 9, 0, 1}), 2, {{0, 0}, {4, 0}}},
        {"RLE8 delta past the top ends it", rle(2, 2, false, {1, 4, 0, 2, 0, 5, 2, 9, 0, 1}), 2, {{0, 0}, {4, 0}}},
        {"RLE8 rows after the top are dropped", rle(2, 1, false, {2, 3, 0, 0, 2, 1, 0, 1}), 2, {{3, 3}}},
        {"OS/2 2.x header of 16 bytes", pal8([](BmpFields &f) { f.headerSize = 16; }), 2, {{3, 4}, {1, 2}}},
        // The unused fourth byte holds 0xFF in memory, as opaque images want it.
        {"32 bit BI_RGB: unused byte 0xFF", rgb32([](BmpFields &) {}), 2, {{1, 2, 3, 0xFF, 4, 5, 6, 0xFF}}},
        {"32 bit bit fields: bytes as stored", rgb32([](BmpFields &f) {
             f.compression = 3;
             // These masks describe the same byte order as the plain layout, so the only
             // difference from the case above is the fourth byte: kept as 0 and 0x80 here, set to
             // 0xFF there.
             f.masks = {0xFF0000, 0x00FF00, 0x0000FF};
         }), 2, {{1, 2, 3, 0, 4, 5, 6, 0x80}}},
    };
}

CODEC_TEST(pixelsDecodeToTheirRows)
{
    for (const PixelCase &c : pixelCases()) {
        // Declared outside the try block so that the checks below can use it. A file that fails to
        // load is recorded as a failure, and the remaining cases still run.
        Bitmap b;
        try {
            b = readBmp(c.file);
        } catch (const std::exception &e) {
            fail(std::string(c.name) + ": " + e.what());
            continue;
        }
        check(b.width == c.width && b.height == int(c.rows.size()), std::string(c.name) + ": size");
        // check() only records a failure and returns, so a wrong height has to be caught again
        // here; otherwise the loop could ask for expected rows that do not exist.
        if (b.height != int(c.rows.size()))
            continue;
        for (int y = 0; y < b.height; ++y) {
            const auto &want = c.rows[size_t(y)];
            // Only as many bytes as expected are compared, which leaves out the padding at the row
            // end.
            check(std::equal(want.begin(), want.end(), b.row(y)), std::string(c.name) + ": row " + std::to_string(y));
        }
    }
}

// A colour table shorter than the depth allows, said only by where the pixels
// start: the table ends there, so the rows are not shifted by taking pixel bytes
// for colours (the rows hold enough bytes to be taken so).
CODEC_TEST(colourTableEndsWhereThePixelsStart)
{
    // None of these files states a colour count: a core header has no such field, and in the
    // others it stays 0, which normally means all 256. Only the pixel offset tells: 14 + 12 + 3 *
    // 3 = 35 for the core header, 54 + 16 * 4 = 118 for the second case.
    const struct {
        const char *name;
        uint32_t headerSize;
        int colours;
    } cases[] = {
        {"core header, 3 colours", 12, 3},
        {"information header, 16 colours of 256", 40, 16},
        {"OS/2 2.x header, 16 colours of 256", 64, 16},
    };
    for (const auto &c : cases) {
        BmpFields f;
        f.headerSize = c.headerSize;
        f.width = f.height = 32;
        f.palette = greys(c.colours);
        // At a width of 32 the rows need no padding. The 1024 pixel bytes are more than the 960
        // that 240 missing four-byte entries would swallow, so a reader that took them for colours
        // would not run out of data and would go unnoticed without the checks below.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                f.pixels.push_back(uint8_t((x + y) % c.colours));
        const Bitmap b = readBmp(bmpFile(f));
        check(c.headerSize != 12 || b.header == DibHeader::Core, std::string(c.name) + ": core header kept");
        check(b.palette.size() == size_t(c.colours), std::string(c.name) + ": table length " + std::to_string(b.palette.size()));
        // The loop's first row is the bottom one, row 31, and starts 0, 1. The top row is the
        // loop's y = 31, so its byte 5 is (31 + 5) % colours: 4 with 16 colours, 0 with three.
        check(b.row(31)[0] == 0 && b.row(31)[1] == 1 && b.row(0)[5] == (31 + 5) % c.colours, std::string(c.name) + ": rows in place");
    }
}

} // namespace

} // namespace qsnap::codec::test
