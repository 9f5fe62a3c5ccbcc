#pragma once
// Icon files whose directories claim more than the files hold, built byte by
// byte, shared by the codec tests and the comparison with Qt's icon reader.
#include "BmpBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qsnap::codec::test {

// A 32 by 32 image of 24 bits, its top half in one colour (0xRRGGBB) and its
// bottom half black, with an AND mask that hides nothing (Qt's icon reader
// leaves the masks of 24-bit images out): 3,240 bytes.
inline std::vector<uint8_t> iconImageOf(uint32_t rgb)
{
    Bytes b;
    for (uint32_t v : {40u, 32u, 64u})
        b.u32(v);
    b.u16(1);
    b.u16(24);
    for (int i = 0; i < 6; ++i)
        b.u32(0);
    // Rows bottom-up.
    for (int row = 0; row < 32; ++row)
        for (int x = 0; x < 32; ++x)
            b.bytes({uint8_t(row < 16 ? 0 : rgb), uint8_t(row < 16 ? 0 : rgb >> 8), uint8_t(row < 16 ? 0 : rgb >> 16)});
    for (int row = 0; row < 32; ++row)
        b.u32(0);
    return b.data;
}

constexpr uint32_t kIconRed = 0xE02010, kIconBlue = 0x1030D0, kIconGreen = 0x20B040;

// An entry as the directory states it: its image's colour (placed after the
// directory in entry order), or a stated size and offset with no image behind them.
struct StatedIconEntry {
    uint32_t colour = 0;
    bool hasImage = true;
    uint32_t size = 0, offset = 0;
};

inline StatedIconEntry imageOf(uint32_t colour)
{
    return {colour, true, 0, 0};
}

inline StatedIconEntry nothingAt(uint32_t size, uint32_t offset)
{
    return {0, false, size, offset};
}

// The header claims `count` entries; the directory holds `entries`, their images
// follow, and the file is cut `cutFromEnd` bytes before its end.
inline std::vector<uint8_t> iconFile(uint16_t count, const std::vector<StatedIconEntry> &entries, size_t cutFromEnd = 0)
{
    std::vector<std::vector<uint8_t>> images;
    for (const StatedIconEntry &e : entries)
        if (e.hasImage)
            images.push_back(iconImageOf(e.colour));
    Bytes b;
    b.u16(0);
    b.u16(1);
    b.u16(count);
    uint32_t next = uint32_t(6 + 16 * entries.size());
    size_t image = 0;
    for (const StatedIconEntry &e : entries) {
        b.bytes({32, 32, 0, 0});
        b.u16(1);
        b.u16(24);
        if (e.hasImage) {
            const uint32_t size = uint32_t(images[image++].size());
            b.u32(size);
            b.u32(next);
            next += size;
        } else {
            b.u32(e.size);
            b.u32(e.offset);
        }
    }
    for (const auto &bytes : images)
        b.data.insert(b.data.end(), bytes.begin(), bytes.end());
    b.data.resize(b.data.size() - cutFromEnd);
    return b.data;
}

struct DamagedIcon {
    std::string name;
    std::vector<uint8_t> file;
    // The colours of the entries that are whole, in directory order; none: refused.
    std::vector<uint32_t> wholeColours;
    // The directory index of the entry shown at 32 by 32.
    int shownIndex = -1;
};

inline std::vector<DamagedIcon> damagedIcons()
{
    const uint32_t imageSize = uint32_t(iconImageOf(0).size());
    const uint32_t farAway = 1u << 20;
    return {
        {"claims 3, holds one entry with its image", iconFile(3, {imageOf(kIconRed)}), {kIconRed}, 0},
        {"claims 3, the second and third entries point past the end",
         iconFile(3, {imageOf(kIconRed), nothingAt(imageSize, farAway), nothingAt(imageSize, farAway)}),
         {kIconRed}, 0},
        {"claims 2, the second entry's image cut", iconFile(2, {imageOf(kIconRed), imageOf(kIconBlue)}, 1000),
         {kIconRed}, 0},
        {"claims 3, the file ends inside the third entry's image",
         iconFile(3, {imageOf(kIconRed), imageOf(kIconBlue), imageOf(kIconGreen)}, imageSize / 2),
         {kIconRed, kIconBlue}, 0},
        {"claims 2, the first entry's image past the end, the second whole",
         iconFile(2, {nothingAt(imageSize, farAway), imageOf(kIconBlue)}), {kIconBlue}, 1},
        {"claims 3, the middle entry empty", iconFile(3, {imageOf(kIconRed), nothingAt(0, 0), imageOf(kIconGreen)}),
         {kIconRed, kIconGreen}, 0},
        {"claims 2, no image whole",
         iconFile(2, {nothingAt(imageSize, farAway), nothingAt(imageSize, farAway)}), {}, -1},
        {"claims 1, its image cut", iconFile(1, {imageOf(kIconRed)}, 1), {}, -1},
        {"claims 2, the file ends inside the directory", iconFile(2, {nothingAt(0, 0), nothingAt(0, 0)}, 4), {}, -1},
    };
}

} // namespace qsnap::codec::test
