// Every sample file cut at every length through its headers, and at densely spaced
// lengths through its rows, ends as a picture, an invalid picture or a read error,
// and nothing else.
#include "CodecTest.h"
#include "codec/IcoEntries.h"
#include "codec/PictureCodecs.h"

namespace qsnap::codec::test {

namespace {

// Every length through the headers and colour tables (all within the first 4 KiB
// of the samples), then evenly spaced lengths through the rows.
constexpr size_t kEveryLengthUpTo = 4096;
constexpr size_t kSampledLengths = 1500;

// Where the headers, masks and colour table of a good bitmap file end: cut before
// that it is a read error, after it a picture whose missing rows are 0.
size_t tableEndOf(const std::vector<uint8_t> &whole)
{
    const Bitmap full = readBmp(whole);
    const uint32_t headerSize = uint32_t(whole[14]) | uint32_t(whole[15]) << 8;
    const bool core = headerSize == 12;
    size_t masksAfter = 0;
    if (headerSize == 40 && full.bitfields)
        masksAfter = full.masks[3] ? 16 : 12;
    return 14 + headerSize + masksAfter + full.palette.size() * (core ? 3 : 4);
}

void readIconAndItsImages(std::span<const uint8_t> bytes)
{
    const Icon icon = readIcon(bytes);
    for (const IconEntry &entry : iconEntries(icon)) {
        if (entry.png)
            continue;
        try {
            decodeIconBitmap(entry.bytes);
        } catch (const EInvalidGraphic &) {
        } catch (const EReadError &) {
        }
    }
}

} // namespace

CODEC_SAMPLE_TEST(goodBitmapsCutShortNeedOnlyTheirHeaders)
{
    const auto dir = corpusDir();
    for (const auto &entry : std::filesystem::directory_iterator(dir / "bmpsuite/g")) {
        const auto whole = readFile(entry.path());
        const size_t tableEnd = tableEndOf(whole);
        for (size_t length : cutLengths(whole.size(), kEveryLengthUpTo, kSampledLengths)) {
            const std::span<const uint8_t> part(whole.data(), length);
            const std::string name = entry.path().filename().string() + " cut at " + std::to_string(length);
            const Outcome got = outcomeOf([&] { readBmp(part); }, name);
            const Outcome expected = length == 0 || length >= tableEnd ? Outcome::Loads : Outcome::ReadError;
            if (got != expected) {
                fail(name + ": " + outcomeName(got) + ", expected " + outcomeName(expected));
                break;
            }
        }
    }
}

CODEC_SAMPLE_TEST(everySampleCutAnywhereFailsCleanly)
{
    const auto dir = corpusDir();
    for (const char *folder : {"bmpsuite/q", "bmpsuite/b", "ico"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with("README"))
                continue;
            const bool icon = entry.path().extension() != ".bmp";
            const auto whole = readFile(entry.path());
            for (size_t length : cutLengths(whole.size(), kEveryLengthUpTo, kSampledLengths)) {
                const std::span<const uint8_t> part(whole.data(), length);
                // outcomeOf reports anything but the two expected errors.
                outcomeOf([&] {
                    if (icon)
                        readIconAndItsImages(part);
                    else
                        readBmp(part);
                }, file + " cut at " + std::to_string(length));
            }
        }
    }
}

} // namespace qsnap::codec::test
