/*
 * Turns 8-bit text into UTF-16 and back through iconv, taking the code page from a font's
 * character set number. Both directions share one conversion loop that substitutes what it cannot
 * convert and carries on, and UTF-16 passes through iconv as little-endian bytes. A converter is
 * opened for each call and closed by its owner, so no state survives between calls.
 */
#include "codec/metafile/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace qsnap::codec::metafile {

namespace {

// Unlisted numbers, kAnsiCharset (0) among them, get CP1252.
const char *codePageFor(uint8_t charset)
{
    switch (charset) {
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "GBK";
    case 136: return "BIG5";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return "CP1252";
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter open(const char *to, const char *from)
{
    // iconv_open signals failure with -1, not null; mapping it to null lets callers test the
    // pointer and keeps iconv_close off it.
    iconv_t cd = iconv_open(to, from);
    return Converter(cd == iconv_t(-1) ? nullptr : cd);
}

// Converts as much as converts; an unconvertible unit becomes `replacement` and
// the conversion goes on after it. Returns false when anything was replaced.
bool convert(iconv_t cd, std::span<const char> in, size_t unit, std::string &out, std::string_view replacement)
{
    bool exact = true;
    char *source = const_cast<char *>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char *target = buffer;
        size_t room = sizeof buffer;
        const size_t result = iconv(cd, &source, &left, &target, &room);
        out.append(buffer, size_t(target - buffer));
        // E2BIG only means the 256-byte buffer is full: its contents are already appended, so the
        // loop just goes on.
        if (result == size_t(-1) && errno != E2BIG) {
            exact = false;
            // A truncated last unit may be shorter than `unit`; the minimum keeps `left` from
            // wrapping.
            const size_t skip = std::min(unit, left);
            source += skip;
            left -= skip;
            out.append(replacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return exact;
}

std::string utf16Bytes(const std::u16string &text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

} // namespace

std::u16string decodeText(std::span<const uint8_t> bytes, uint8_t charset)
{
    std::u16string text;
    const Converter cd = open("UTF-16LE", codePageFor(charset));
    // Without a converter each byte becomes the character of the same value.
    if (!cd) {
        text.assign(bytes.begin(), bytes.end());
        return text;
    }
    std::string utf16;
    // The replacement is U+FFFD, low byte first.
    convert(cd.get(), {reinterpret_cast<const char *>(bytes.data()), bytes.size()}, 1, utf16,
            std::string_view("\xFD\xFF", 2));
    for (size_t i = 0; i + 1 < utf16.size(); i += 2)
        text.push_back(char16_t(uint8_t(utf16[i]) | uint8_t(utf16[i + 1]) << 8));
    return text;
}

uint8_t charsetFor(const std::u16string &text)
{
    std::string ignored;
    // Only the exactness of the trial conversion matters; a converter that cannot be opened also
    // selects Shift_JIS.
    const Converter ansi = open(codePageFor(kAnsiCharset), "UTF-16LE");
    return ansi && convert(ansi.get(), utf16Bytes(text), 2, ignored, "?") ? kAnsiCharset : kShiftJisCharset;
}

std::string encodeText(const std::u16string &text, uint8_t charset)
{
    std::string bytes;
    // The result stays empty if no converter opens.
    if (const Converter cd = open(codePageFor(charset), "UTF-16LE"))
        convert(cd.get(), utf16Bytes(text), 2, bytes, "?");
    return bytes;
}

} // namespace qsnap::codec::metafile
