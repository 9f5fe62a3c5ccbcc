// Every sample metafile cut short at every length (densely sampled for the large
// ones) is read as a picture, as invalid or as cut short, and a picture that is
// read can be played and written. Run under AddressSanitizer and UBSan in the
// sanitizer build.
#include "CodecTest.h"
#include "codec/PictureCodecs.h"

#include <algorithm>

namespace qsnap::codec::test {

namespace {

// Every length up to this one, then about as many again spread over the rest.
constexpr size_t kEveryLengthUpTo = 2048;
constexpr size_t kSpreadSamples = 1500;

} // namespace

CODEC_SAMPLE_TEST(metafileEveryCutOfEverySample)
{
    const auto dir = corpusDir();
    for (const char *folder : {"emf", "wmf"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".emf" && ext != ".wmf")
                continue;
            const std::vector<uint8_t> whole = readFile(entry.path());
            for (size_t length : cutLengths(whole.size(), kEveryLengthUpTo, kSpreadSamples)) {
                const std::span<const uint8_t> cut(whole.data(), length);
                const std::string what = entry.path().filename().string() + " cut at " + std::to_string(length);
                outcomeOf([&] {
                    const Metafile m = readMetafile(cut);
                    VectorSink asRead, placeable;
                    writeMetafile(m, false, asRead);
                    writeMetafile(m, true, placeable);
                    // What we write is a metafile we read again.
                    const Metafile again = readMetafile(placeable.buffer);
                    check(again.kind == Metafile::Kind::Placeable, what + ": written placeable form reads back");
                }, what);
            }
        }
    }
}

// An enhanced metafile ended after any of its records, with its stated total
// saying so: the records up to there are played, with no end record.
CODEC_SAMPLE_TEST(enhancedEndedAfterEveryRecord)
{
    const auto dir = corpusDir();
    for (const char *name : {"emf/test-186.emf", "emf/test_mm_text_ref.emf", "emf/drawing.emf"}) {
        std::vector<uint8_t> bytes = readFile(dir / name);
        size_t end = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | size_t(bytes[7]) << 24;
        while (end + 8 <= bytes.size()) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(end));
            for (int i = 0; i < 4; ++i)
                cut[48 + size_t(i)] = uint8_t(end >> (8 * i));
            const std::string what = std::string(name) + " ended at " + std::to_string(end);
            const Outcome got = outcomeOf([&] {
                VectorSink placeable;
                writeMetafile(readMetafile(cut), true, placeable);
                check(readMetafile(placeable.buffer).kind == Metafile::Kind::Placeable, what + ": converted");
            }, what);
            check(got == Outcome::Loads, what + ": " + outcomeName(got));
            const size_t size = bytes[end + 4] | bytes[end + 5] << 8 | bytes[end + 6] << 16 | size_t(bytes[end + 7]) << 24;
            if (size < 8)
                break;
            end += size;
        }
    }
}

} // namespace qsnap::codec::test
