// Every sample file with the outcome we chose for it: every good file loads, the
// bad ones that the tolerant readers show load too, the others are refused as
// invalid or short, and the questionable ones go the way docs/pictures.md explains.
#include "CodecTest.h"
#include "codec/PictureCodecs.h"

namespace qsnap::codec::test {

namespace {

// Holds the bitmap and icon readers to a fixed table that pairs each sample path with the way
// reading it must end. One case walks the table, reads each file with the reader its extension
// calls for and compares the result; the other walks the sample folders and demands a row for
// every file found there. The constant table is all they share, so they can run in either order,
// and a new sample needs a row before the second case passes.
struct Expected {
    // Relative to corpusDir(), as folder, slash and file name. The second case compares it as
    // text, so another spelling of the same path would count as missing.
    const char *file;
    // Loads or Invalid in every row below; none expects ReadError.
    Outcome outcome;
};

const Expected kSamples[] = {
    {"bmpsuite/g/pal1.bmp", Outcome::Loads},
    {"bmpsuite/g/pal1bg.bmp", Outcome::Loads},
    {"bmpsuite/g/pal1wb.bmp", Outcome::Loads},
    {"bmpsuite/g/pal4.bmp", Outcome::Loads},
    {"bmpsuite/g/pal4rle.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8-0.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8nonsquare.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8os2.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8rle.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8topdown.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8v4.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8v5.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8w124.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8w125.bmp", Outcome::Loads},
    {"bmpsuite/g/pal8w126.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb16-565.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb16-565pal.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb16.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb24.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb24pal.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb32.bmp", Outcome::Loads},
    {"bmpsuite/g/rgb32bf.bmp", Outcome::Loads},
    {"bmpsuite/q/pal1p1.bmp", Outcome::Loads},
    {"bmpsuite/q/pal2.bmp", Outcome::Invalid},
    {"bmpsuite/q/pal4rletrns.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8offs.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8os2sp.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8os2v2-16.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8os2v2.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8oversizepal.bmp", Outcome::Loads},
    {"bmpsuite/q/pal8rletrns.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb16-231.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb24jpeg.bmp", Outcome::Invalid},
    {"bmpsuite/q/rgb24largepal.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb24lprof.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb24png.bmp", Outcome::Invalid},
    {"bmpsuite/q/rgb24prof.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb32-111110.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb32bf-xbgr.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb32fakealpha.bmp", Outcome::Loads},
    {"bmpsuite/q/rgb32h52.bmp", Outcome::Loads},
    {"bmpsuite/q/rgba16-4444.bmp", Outcome::Loads},
    {"bmpsuite/q/rgba32.bmp", Outcome::Loads},
    {"bmpsuite/q/rgba32abf.bmp", Outcome::Loads},
    {"bmpsuite/q/rgba32h56.bmp", Outcome::Loads},
    {"bmpsuite/b/badbitcount.bmp", Outcome::Invalid},
    {"bmpsuite/b/badbitssize.bmp", Outcome::Loads},
    {"bmpsuite/b/baddens1.bmp", Outcome::Loads},
    {"bmpsuite/b/baddens2.bmp", Outcome::Loads},
    {"bmpsuite/b/badfilesize.bmp", Outcome::Loads},
    {"bmpsuite/b/badheadersize.bmp", Outcome::Invalid},
    {"bmpsuite/b/badpalettesize.bmp", Outcome::Loads},
    {"bmpsuite/b/badplanes.bmp", Outcome::Invalid},
    {"bmpsuite/b/badrle.bmp", Outcome::Loads},
    {"bmpsuite/b/badwidth.bmp", Outcome::Invalid},
    {"bmpsuite/b/pal8badindex.bmp", Outcome::Loads},
    {"bmpsuite/b/reallybig.bmp", Outcome::Invalid},
    {"bmpsuite/b/rletopdown.bmp", Outcome::Loads},
    {"bmpsuite/b/shortfile.bmp", Outcome::Loads},
    {"ico/bmp-24bpp-mask.ico", Outcome::Loads},
    {"ico/bmp-32bpp-alpha.ico", Outcome::Loads},
    {"ico/bmp_v5_with_icc.ico", Outcome::Loads},
    {"ico/deerstalker.cur", Outcome::Invalid},
    {"ico/hopper.ico", Outcome::Loads},
    {"ico/hopper_draw.ico", Outcome::Loads},
    {"ico/hopper_mask.ico", Outcome::Loads},
    {"ico/hopper_unexpected.ico", Outcome::Loads},
    {"ico/lenient-bpp.ico", Outcome::Loads},
    {"ico/multiple_entries_with_different_bit_depth.ico", Outcome::Loads},
    {"ico/no_cursors.cur", Outcome::Invalid},
    {"ico/pillow.ico", Outcome::Loads},
    {"ico/png-32bpp-alpha.ico", Outcome::Loads},
    {"ico/smile.ico", Outcome::Loads},
    {"ico/truncated_mask_32bpp.ico", Outcome::Loads},
};

// Picks the reader by extension alone and is case-sensitive. A .cur file goes to readIcon too,
// which is expected to refuse both cursors in the table as Invalid.
bool isIcon(const std::string &name)
{
    return name.ends_with(".ico") || name.ends_with(".cur");
}

} // namespace

CODEC_SAMPLE_TEST(everySampleHasItsChosenOutcome)
{
    // Comes first, so that absent samples end the case as skipped before anything is checked.
    const auto dir = corpusDir();
    for (const Expected &sample : kSamples) {
        const auto bytes = readFile(dir / sample.file);
        // outcomeOf turns a refusal into a value, so an Invalid file such as bmpsuite/q/pal2.bmp
        // does not end the loop.
        const Outcome got = outcomeOf([&] {
            if (isIcon(sample.file))
                readIcon(bytes);
            else
                readBmp(bytes);
        }, sample.file);
        // A mismatch is recorded and the loop goes on, so one run names every file that went the
        // wrong way.
        check(got == sample.outcome,
              std::string(sample.file) + ": " + outcomeName(got) + ", expected " + outcomeName(sample.outcome));
    }
}

CODEC_SAMPLE_TEST(theTableCoversEverySampleFile)
{
    const auto dir = corpusDir();
    for (const char *folder : {"bmpsuite/g", "bmpsuite/q", "bmpsuite/b", "ico"}) {
        // The iterator does not descend: a subfolder would be taken as an entry itself and would
        // need a row.
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            // Joined with a plain slash rather than as a path, so that it has the table's spelling
            // on every platform, as in ico/smile.ico.
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            if (entry.path().filename().string().starts_with("README"))
                continue;
            bool listed = false;
            // The std::string on the left makes this a comparison of characters, not of pointers.
            for (const Expected &sample : kSamples)
                listed = listed || name == sample.file;
            check(listed, name + " has no expected outcome");
        }
    }
}

} // namespace qsnap::codec::test
