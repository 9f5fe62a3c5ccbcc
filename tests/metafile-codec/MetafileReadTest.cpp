// Which bytes are a metafile, which are invalid and which are cut short, and the
// size a metafile is shown at.
#include "CodecTest.h"
#include "MetafileBuilder.h"
#include "codec/PictureCodecs.h"

namespace qsnap::codec::test {

namespace {

// The metafile that was read is dropped, since these cases compare the outcome alone.
Outcome readOutcome(const std::vector<uint8_t> &bytes, const std::string &what)
{
    return outcomeOf([&] { readMetafile(bytes); }, what);
}

// Overwrites four bytes in place, lowest first: 0x1000 becomes 00 10 00 00. Nothing checks the
// range, so offset + 4 must not exceed the size.
void setLe32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

struct HeaderCase {
    const char *name;
    std::vector<uint8_t> bytes;
    Outcome outcome;
};

// Each case starts from a sound file or a few literal bytes and breaks one thing. Input that ends
// too early inside a header is a ReadError, and input that contradicts itself is Invalid. The
// enhanced file has 108 bytes, an 88-byte header and a 20-byte end record. The placeable one has
// 66: headers of 22 and 18 bytes, two window records of 10 and an end record of 6.
std::vector<HeaderCase> headerCases()
{
    const std::vector<uint8_t> emf = EmfBuilder().bytes();
    const std::vector<uint8_t> wmf = WmfBuilder().bytes();
    std::vector<HeaderCase> cases;
    cases.push_back({"zero bytes", {}, Outcome::ReadError});
    cases.push_back({"three bytes", {1, 0, 0}, Outcome::ReadError});
    cases.push_back({"enhanced header cut inside", {emf.begin(), emf.begin() + 60}, Outcome::ReadError});
    // A file cut before its stated total plays the records it holds.
    cases.push_back({"enhanced, records cut before the stated total", {emf.begin(), emf.end() - 4}, Outcome::Loads});
    // 88 of the stated 108 bytes: the header is whole and no record follows, which still loads.
    cases.push_back({"enhanced, only the header before the stated total", {emf.begin(), emf.begin() + 88}, Outcome::Loads});
    cases.push_back({"enhanced, complete", emf, Outcome::Loads});
    // Copies the sound file and changes one 32-bit field, so the outcome depends on that field
    // alone. Offset 4 is the header's size, 32 the right edge of the frame, 40 the signature and
    // 48 the total size.
    auto withField = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = emf;
        setLe32(b, offset, value);
        return b;
    };
    cases.push_back({"enhanced, wrong signature", withField(40, 0x464D4521), Outcome::Invalid});
    cases.push_back({"enhanced, header record smaller than 88", withField(4, 84), Outcome::Invalid});
    cases.push_back({"enhanced, total smaller than the header", withField(48, 80), Outcome::Invalid});
    // Offset 92 is the size of the first record after the header; 4096 bytes reach far past the
    // total of 108.
    cases.push_back({"enhanced, a record leaving the total", withField(88 + 4, 0x1000), Outcome::Invalid});
    // A size of zero would leave a reader on the same record for good.
    cases.push_back({"enhanced, a record size of zero", withField(88 + 4, 0), Outcome::Invalid});
    {
        // A header of 200 bytes fits a total of 400, so the two fields agree. The file still has
        // just 108 bytes, so it counts as cut short and not as invalid.
        std::vector<uint8_t> longHeader = withField(4, 200);
        setLe32(longHeader, 48, 400);
        cases.push_back({"enhanced, cut inside a long header record", longHeader, Outcome::ReadError});
    }
    // Five payload bytes make a record of 13, so the next one starts at offset 101, off any
    // multiple of 4.
    cases.push_back({"enhanced, a record size not a multiple of 4",
                     EmfBuilder().unpadded(70, {1, 2, 3, 4, 5}).record(43, {0, 0, 10, 10}).bytes(), Outcome::Loads});
    // The width becomes 0x7FFFFFFF hundredths of a millimetre, about 81 million pixels at 96 per
    // inch.
    cases.push_back({"enhanced, frame too large to show", withField(32, 0x7FFFFFFF), Outcome::Invalid});
    std::vector<uint8_t> trailing = emf;
    trailing.resize(trailing.size() + 10, 0xEE);
    cases.push_back({"enhanced, bytes after the stated total", trailing, Outcome::Loads});

    cases.push_back({"placeable, complete", wmf, Outcome::Loads});
    cases.push_back({"placeable header cut", {wmf.begin(), wmf.begin() + 21}, Outcome::ReadError});
    // The placeable header is whole, but 8 of the 18 bytes of the Windows header are left.
    cases.push_back({"Windows header cut", {wmf.begin(), wmf.begin() + 30}, Outcome::ReadError});
    std::vector<uint8_t> badSum = wmf;
    // Bytes 20 and 21 hold the checksum; flipping one bit leaves the fields it covers intact.
    badSum[20] ^= 1;
    cases.push_back({"placeable, wrong checksum", badSum, Outcome::Invalid});
    std::vector<uint8_t> notPlaceable(wmf.begin() + 22, wmf.end());
    cases.push_back({"Windows metafile without the placeable header", notPlaceable, Outcome::Invalid});
    std::vector<uint8_t> badType = wmf;
    // Byte 22 lies behind the 20 bytes that the checksum covers, so the checksum still holds and
    // the type alone is wrong.
    badType[22] = 7;
    cases.push_back({"placeable, unknown Windows header type", badType, Outcome::Invalid});
    // Cuts the 6-byte end record in half; both window records stay whole.
    cases.push_back({"records cut inside", {wmf.begin(), wmf.end() - 3}, Outcome::Loads});
    // Just as short as a cut file, but its first bytes fit neither kind, so it is invalid and not
    // a read error.
    cases.push_back({"bitmap bytes", {'B', 'M', 0, 0, 0, 0, 0, 0}, Outcome::Invalid});
    return cases;
}

} // namespace

CODEC_TEST(metafileHeadersDecideTheOutcome)
{
    for (const HeaderCase &c : headerCases()) {
        const Outcome got = readOutcome(c.bytes, c.name);
        check(got == c.outcome, std::string(c.name) + ": " + outcomeName(got) + ", expected " + outcomeName(c.outcome));
    }
}

CODEC_TEST(metafileShownSize)
{
    struct SizeCase {
        const char *name;
        std::vector<uint8_t> bytes;
        int32_t width, height, widthMm, heightMm;
    };
    // Pixels are inches times 96. A frame from 100 to 5180 is 5080 hundredths of a millimetre, 2
    // inches, so 192 pixels. With an empty frame the bounds count 255 units, 25.5 mm, which is
    // 96.4 pixels and shown as 96. From -720 to 720 at 1440 per inch is one inch.
    const SizeCase cases[] = {
        {"enhanced: frame 25.4 mm", EmfBuilder().bytes(), 96, 96, 2540, 2540},
        {"enhanced: frame 50.8 by 12.7 mm", EmfBuilder().frame(100, 100, 5180, 1370).bytes(), 192, 48, 5080, 1270},
        {"enhanced: frame upside down", EmfBuilder().frame(0, 2540, 2540, 0).bytes(), 96, 96, 2540, 2540},
        // Bounds 0 to 254 inclusive on a device of 10 pixels per millimetre.
        {"enhanced: empty frame, the bounds", EmfBuilder().frame(0, 0, 0, 0).bytes(), 96, 96, 2550, 2550},
        {"placeable: 1000 units at 1000 per inch", WmfBuilder().bytes(), 96, 96, 2540, 2540},
        {"placeable: twips", WmfBuilder().bounds(-720, 0, 720, 2880, 1440).bytes(), 96, 192, 2540, 5080},
        {"placeable: 0 units per inch counts as 96", WmfBuilder().bounds(0, 0, 96, 48, 0).bytes(), 96, 48, 2540, 1270},
    };
    for (const SizeCase &c : cases) {
        const Metafile m = readMetafile(c.bytes);
        check(m.width == c.width && m.height == c.height,
              std::string(c.name) + ": shown " + std::to_string(m.width) + "x" + std::to_string(m.height));
        // Checked apart from the pixels, because rounding hides differences: 2540 and 2550 are
        // both shown as 96.
        check(m.widthHundredthsMm == c.widthMm && m.heightHundredthsMm == c.heightMm,
              std::string(c.name) + ": kept " + std::to_string(m.widthHundredthsMm) + "x"
                  + std::to_string(m.heightHundredthsMm) + " (0.01 mm)");
    }
}

CODEC_SAMPLE_TEST(metafileCorpusOutcomes)
{
    // The kind is compared for files that load; in the Invalid rows it has no effect.
    struct Expected {
        const char *file;
        Outcome outcome;
        Metafile::Kind kind;
    };
    using K = Metafile::Kind;
    const Expected samples[] = {
        // Its header record claims 59296 bytes of a 1444-byte total.
        {"emf/bad_corrupted_2014-12-02-215338.emf", Outcome::Invalid, K::Enhanced},
        // Its headers are sound; the polyline with a bad point count is skipped when played.
        {"emf/bad_corrupted_2014-12-02-215425.emf", Outcome::Loads, K::Enhanced},
        {"emf/drawing.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-001.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-030.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-092.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-125.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-166.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-184.emf", Outcome::Loads, K::Enhanced},
        {"emf/test-186.emf", Outcome::Loads, K::Enhanced},
        {"emf/test_libuemf_ref.emf", Outcome::Loads, K::Enhanced},
        {"emf/test_mm_anisotropic_ref.emf", Outcome::Loads, K::Enhanced},
        {"emf/test_mm_himetric_ref.emf", Outcome::Loads, K::Enhanced},
        {"emf/test_mm_text_ref.emf", Outcome::Loads, K::Enhanced},
        {"wmf/2doorvan.wmf", Outcome::Loads, K::Placeable},
        {"wmf/arrow01.wmf", Outcome::Loads, K::Placeable},
        {"wmf/cell.wmf", Outcome::Loads, K::Placeable},
        {"wmf/drawing.wmf", Outcome::Loads, K::Placeable},
        {"wmf/fjftest.wmf", Outcome::Loads, K::Placeable},
        {"wmf/formula1.wmf", Outcome::Loads, K::Placeable},
        {"wmf/fulltest.wmf", Outcome::Loads, K::Placeable},
        {"wmf/p0000001.wmf", Outcome::Invalid, K::Placeable},
        {"wmf/p0000016.wmf", Outcome::Invalid, K::Placeable},
        {"wmf/test_libuemf_ref.wmf", Outcome::Loads, K::Placeable},
        {"wmf/text.wmf", Outcome::Invalid, K::Placeable},
    };
    const auto dir = corpusDir();
    for (const Expected &e : samples) {
        const std::vector<uint8_t> bytes = readFile(dir / e.file);
        Metafile m;
        const Outcome got = outcomeOf([&] { m = readMetafile(bytes); }, e.file);
        check(got == e.outcome, std::string(e.file) + ": " + outcomeName(got) + ", expected " + outcomeName(e.outcome));
        // When reading fails, m is not assigned, so its fields are looked at just for files that
        // loaded. Their bytes must be kept exactly as read.
        if (got == Outcome::Loads)
            check(m.kind == e.kind && m.fileBytes == bytes, std::string(e.file) + ": kind or bytes kept");
    }
    // Sizes worked out by hand from the headers.
    const Metafile emf = readMetafile(readFile(dir / "emf/test-001.emf"));
    check(emf.width == 623 && emf.height == 467, "test-001.emf shown at 623x467");
    const Metafile wmf = readMetafile(readFile(dir / "wmf/fulltest.wmf"));
    // At 96 per inch, 1056 by 816 pixels are 11 by 8.5 inches, about 27940 by 21590 units at 2540
    // per inch.
    check(wmf.width == 1056 && wmf.height == 816 && wmf.unitsPerInch == 2540, "fulltest.wmf shown at 1056x816");
}

} // namespace qsnap::codec::test
