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

std::vector<size_t> cutLengths(size_t size)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= std::min(size, kEveryLengthUpTo); ++n)
        lengths.push_back(n);
    if (size > kEveryLengthUpTo) {
        const size_t step = std::max<size_t>(1, (size - kEveryLengthUpTo) / kSpreadSamples);
        for (size_t n = kEveryLengthUpTo + step; n < size; n += step)
            lengths.push_back(n);
        lengths.push_back(size);
    }
    return lengths;
}

} // namespace

CODEC_TEST(metafileEveryCutOfEverySample)
{
    const auto dir = corpusDir();
    for (const char *folder : {"emf", "wmf"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".emf" && ext != ".wmf")
                continue;
            const std::vector<uint8_t> whole = readFile(entry.path());
            for (size_t length : cutLengths(whole.size())) {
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

} // namespace qsnap::codec::test
