// Icon files: the header test, directories that claim more than the file holds,
// the bytes kept for saving, the image chosen for 32 by 32 and the decoding of
// bitmap images with their masks.
#include "BmpBytes.h"
#include "CodecTest.h"
#include "IconFixtures.h"
#include "codec/IcoEntries.h"
#include "codec/PictureCodecs.h"

namespace qsnap::codec::test {

namespace {

// Exercises icon reading from the header check to decoded pixels. Files built byte by byte,
// fixtures and samples go through readIcon; the resulting Icon is listed by iconEntries,
// bestIconEntry picks an index into that list for a side of 32, and decodeIconBitmap turns a
// bitmap entry's bytes into colour and mask rows. Writing the Icon back must give the very bytes
// that were read, damaged directories included. An index from bestIconEntry means something only
// for the list it was given, and may be absent, so it is tested before use.
std::vector<uint8_t> iconHeader(uint16_t reserved, uint16_t type, uint16_t count, size_t directoryBytes)
{
    Bytes b;
    b.u16(reserved);
    b.u16(type);
    b.u16(count);
    // Zeros stand for the directory: 16 bytes make one entry stating 0 bytes at offset 0, and 20
    // make that entry and the first 4 bytes of a second.
    b.data.resize(b.data.size() + directoryBytes, 0);
    return b.data;
}

// One directory entry whose image is `size` bytes at `offset`, followed by `imageBytes` bytes.
std::vector<uint8_t> iconWithEntry(uint32_t size, uint32_t offset, size_t imageBytes, uint16_t type = 1)
{
    Bytes b;
    b.data = iconHeader(0, type, 1, 0);
    // Width, height, colour count and a reserved byte open the 16-byte entry. After the 6-byte
    // header it ends at 22, which is why the cases place their image there.
    b.bytes({32, 32, 0, 0});
    b.u16(1);
    b.u16(32);
    b.u32(size);
    b.u32(offset);
    b.data.resize(b.data.size() + imageBytes, 0);
    return b.data;
}

CODEC_TEST(iconHeaderTest)
{
    // With 40 image bytes the file is 62 long: 40 bytes at 22 end exactly at 62 and load, 41 would
    // end at 63 and are refused. A count of 0 loads, while a claimed image that is not whole
    // leaves nothing to show and is refused.
    const struct {
        const char *name;
        std::vector<uint8_t> file;
        Outcome expected;
    } cases[] = {
        {"zero bytes", {}, Outcome::ReadError},
        {"shorter than the header", {0, 0, 1, 0, 1}, Outcome::ReadError},
        // The directory's one entry that is there says 0 bytes at 0: no image is whole.
        {"directory cut short", iconHeader(0, 1, 2, 20), Outcome::Invalid},
        {"reserved word set", iconHeader(1, 1, 1, 16), Outcome::Invalid},
        {"cursor", iconHeader(0, 2, 1, 16), Outcome::Invalid},
        {"unknown type", iconHeader(0, 3, 1, 16), Outcome::Invalid},
        {"type 0", iconWithEntry(40, 22, 40, 0), Outcome::Loads},
        {"type 1", iconWithEntry(40, 22, 40, 1), Outcome::Loads},
        {"one entry of 0 bytes", iconHeader(0, 1, 1, 16), Outcome::Invalid},
        {"no images", iconHeader(0, 1, 0, 0), Outcome::Loads},
        {"image inside the file", iconWithEntry(40, 22, 40), Outcome::Loads},
        {"image running past the end of the file", iconWithEntry(41, 22, 40), Outcome::Invalid},
        {"image starting past the end of the file", iconWithEntry(1, 63, 40), Outcome::Invalid},
    };
    for (const auto &c : cases) {
        const Outcome got = outcomeOf([&] { readIcon(c.file); }, c.name);
        check(got == c.expected, std::string(c.name) + ": " + outcomeName(got) + ", expected " + outcomeName(c.expected));
    }
}

// The entries' images tell them apart by the colour of their top half.
uint32_t colourOf(const IconEntry &entry)
{
    const IconBitmap image = decodeIconBitmap(entry.bytes);
    // A quarter of the way down and halfway across: row 8, column 16 of a 32 by 32 image, well
    // inside the coloured top half. Each pixel takes 3 bytes.
    const uint8_t *p = image.colour.row(image.colour.height / 4) + size_t(image.colour.width / 2) * 3;
    // The bytes run blue, green, red, so 10 20 E0 gives 0xE02010, the form the fixtures' colours
    // have.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

CODEC_TEST(directoriesClaimingMoreThanTheFileHolds)
{
    for (const DamagedIcon &c : damagedIcons()) {
        const Outcome got = outcomeOf([&] { readIcon(c.file); }, c.name);
        const Outcome expected = c.wholeColours.empty() ? Outcome::Invalid : Outcome::Loads;
        if (got != expected) {
            fail(c.name + ": " + outcomeName(got) + ", expected " + outcomeName(expected));
            continue;
        }
        if (got != Outcome::Loads)
            continue;
        // Read once more because outcomeOf hands back only the outcome, not the icon.
        const Icon icon = readIcon(c.file);
        VectorSink sink;
        writeIcon(icon, sink);
        check(sink.buffer == c.file, c.name + ": written back unchanged");
        const auto entries = iconEntries(icon);
        std::vector<uint32_t> colours;
        for (const IconEntry &e : entries)
            colours.push_back(colourOf(e));
        check(colours == c.wholeColours, c.name + ": the whole entries");
        const auto best = bestIconEntry(entries, 32);
        // The fixtures' entries all state 32 by 32 at 24 bits, so this settles a tie: the earliest
        // wins. The colour list cannot be empty here, since those files were left above.
        check(best && colours[*best] == c.wholeColours[0], c.name + ": the first whole entry shown");
    }
}

CODEC_SAMPLE_TEST(iconsAreWrittenBackByteForByte)
{
    const auto dir = corpusDir();
    for (const auto &entry : std::filesystem::directory_iterator(dir / "ico")) {
        // Leaves out the .cur files, which readIcon is expected to refuse, and anything else that
        // is not an icon.
        if (entry.path().extension() != ".ico")
            continue;
        const auto bytes = readFile(entry.path());
        VectorSink sink;
        writeIcon(readIcon(bytes), sink);
        check(sink.buffer == bytes, entry.path().filename().string() + " written back unchanged");
    }
}

CODEC_SAMPLE_TEST(theImageChosenFor32By32)
{
    // The alpha column counts only for bitmap images; PNG rows leave the loop before it is looked
    // at.
    const struct {
        const char *file;
        int width, height, bitsPerPixel;
        bool png;
        bool alpha;
    } cases[] = {
        {"bmp-24bpp-mask.ico", 32, 32, 24, false, false},
        {"bmp-32bpp-alpha.ico", 32, 32, 32, false, true},
        {"bmp_v5_with_icc.ico", 127, 64, 24, false, false},
        {"hopper.ico", 16, 16, 8, false, false},
        {"hopper_draw.ico", 16, 16, 32, true, false},
        {"hopper_mask.ico", 16, 16, 1, false, false},
        // The directory says 16 x 32; the image itself is 16 x 16.
        {"hopper_unexpected.ico", 16, 16, 8, false, false},
        {"lenient-bpp.ico", 256, 256, 32, true, false},
        {"multiple_entries_with_different_bit_depth.ico", 32, 32, 32, false, true},
        {"pillow.ico", 32, 32, 32, false, true},
        {"png-32bpp-alpha.ico", 32, 32, 32, true, false},
        // The directory gives no depth; the image header does.
        {"smile.ico", 32, 32, 4, false, false},
        {"truncated_mask_32bpp.ico", 64, 64, 32, false, true},
    };
    const auto dir = corpusDir();
    for (const auto &c : cases) {
        const Icon icon = readIcon(readFile(dir / "ico" / c.file));
        const auto entries = iconEntries(icon);
        const auto best = bestIconEntry(entries, 32);
        if (!best) {
            fail(std::string(c.file) + ": no entry chosen");
            continue;
        }
        const IconEntry &e = entries[*best];
        check(e.width == c.width && e.height == c.height && e.bitsPerPixel == c.bitsPerPixel && e.png == c.png,
              std::string(c.file) + ": chose " + std::to_string(e.width) + "x" + std::to_string(e.height) + "x" +
                  std::to_string(e.bitsPerPixel));
        if (e.png)
            continue;
        try {
            const IconBitmap image = decodeIconBitmap(e.bytes);
            check(image.colour.width == c.width && image.colour.height == c.height, std::string(c.file) + ": decoded size");
            check(image.alphaChannel == c.alpha, std::string(c.file) + ": alpha channel");
        } catch (const std::exception &ex) {
            fail(std::string(c.file) + ": " + ex.what());
        }
    }
}

CODEC_TEST(choiceOrder)
{
    // Square entries without image bytes, so the choice can rest only on side, depth and place in
    // the list.
    auto entry = [](int side, int bpp) { return IconEntry{side, side, bpp, false, {}}; };
    const struct {
        const char *name;
        std::vector<IconEntry> entries;
        size_t expected;
    } cases[] = {
        {"exact size beats deeper larger", {entry(48, 32), entry(32, 4)}, 1},
        {"deepest of the exact size", {entry(32, 4), entry(32, 32), entry(32, 8)}, 1},
        {"smallest larger when none is exact", {entry(256, 32), entry(48, 8), entry(16, 32)}, 1},
        {"largest smaller when none is larger", {entry(16, 32), entry(24, 8)}, 1},
    };
    for (const auto &c : cases) {
        // Depth decides only between equal sides: for 32, the 8-bit 48 is taken over the 32-bit
        // 256, and the 8-bit 24 over the 32-bit 16.
        const auto best = bestIconEntry(c.entries, 32);
        check(best && *best == c.expected, c.name);
    }
    check(!bestIconEntry({}, 32), "no entries, no choice");
}

CODEC_TEST(maskRowsTheFileLacksAreOpaque)
{
    // A 2 x 2 8-bit icon image with its colour rows but only the first mask row.
    BmpFields f;
    f.height = 4;
    f.palette = std::vector<uint32_t>(256, 0);
    // Rows are padded to 4 bytes: two colour rows, then one mask row whose bit 0x40 stands for the
    // second pixel.
    f.pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0x40, 0, 0, 0};
    const auto file = bmpFile(f);
    // An icon image has no 14-byte file header, so the view starts after it; it points into file,
    // which has to stay alive.
    const std::span<const uint8_t> dib(file.data() + 14, file.size() - 14);
    const IconBitmap image = decodeIconBitmap(dib);
    check(image.colour.height == 2, "height counts colour and mask rows");
    check(image.mask[image.maskStride] == 0x40, "bottom mask row from the file");
    check(image.mask[0] == 0, "missing top mask row is opaque");
    // Takes off the 4 mask bytes and 2 bytes of the second colour row; missing mask rows are
    // filled in, missing colour is not.
    check(outcomeOf([&] { decodeIconBitmap(dib.first(dib.size() - 6)); }, "colour rows cut") == Outcome::ReadError,
          "colour rows cut short make the image damaged");
}

} // namespace

} // namespace qsnap::codec::test
