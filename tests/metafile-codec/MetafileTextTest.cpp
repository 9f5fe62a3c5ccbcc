// 8-bit metafile text in its font's code page, and the code page chosen when writing.
#include "CodecTest.h"
#include "codec/metafile/TextCodec.h"

namespace qsnap::codec::test {

using namespace metafile;

// The same six bytes for テスト are checked in both directions, so decodeText and encodeText must
// agree on Shift_JIS.
CODEC_TEST(metafileTextCodePages)
{
    struct Case {
        const char *name;
        // Filled from a plain literal, so a case's bytes end at the first zero byte.
        std::string bytes;
        uint8_t charset;
        std::u16string text;
    };
    // In the last case 0x83 is a lead byte with no trail byte after it: it must give one U+FFFD,
    // not vanish.
    const Case cases[] = {
        {"ANSI with a euro sign", "A\x80", kAnsiCharset, u"A\u20AC"},
        {"Shift_JIS", "\x83\x65\x83\x58\x83\x67", kShiftJisCharset, u"テスト"},
        {"Shift_JIS cut inside a character", "A\x83", kShiftJisCharset, u"A\uFFFD"},
    };
    for (const Case &c : cases) {
        const std::u16string got = decodeText({reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()}, c.charset);
        check(got == c.text, std::string(c.name) + ": decoded");
    }
    check(charsetFor(u"plain text é") == kAnsiCharset, "Latin text written as ANSI");
    check(charsetFor(u"画像がありません") == kShiftJisCharset, "Japanese text written as Shift_JIS");
    check(encodeText(u"テスト", kShiftJisCharset) == "\x83\x65\x83\x58\x83\x67", "Shift_JIS encoded");
    // U+4E02 is a single UTF-16 unit, so exactly one ? is expected after the A.
    check(encodeText(u"A\u4E02", kAnsiCharset) == "A?", "a character the code page lacks becomes ?");
}

} // namespace qsnap::codec::test
