#pragma once
// Builds small BMP files field by field, so a test can state exactly the bytes it feeds.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qsnap::codec::test {

struct BmpFields {
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bitsPerPixel = 8;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t pelsPerMeter = 2835;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks;    // after the first 40 bytes: inside a longer header, else after it
    std::vector<uint32_t> palette;  // 0x00RRGGBB; three bytes each with a core header
    std::vector<uint8_t> pixels;
    // When set, the offset to the pixels instead of the one the layout gives.
    int64_t pixelOffset = -1;
};

class Bytes {
public:
    void u16(uint16_t v) { data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v) { data.insert(data.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void bytes(std::initializer_list<uint8_t> more) { data.insert(data.end(), more); }
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> bmpFile(const BmpFields &f)
{
    const bool core = f.headerSize == 12;
    Bytes info;
    if (core) {
        info.u16(uint16_t(f.width));
        info.u16(uint16_t(f.height));
        info.u16(f.planes);
        info.u16(f.bitsPerPixel);
    } else {
        info.u32(uint32_t(f.width));
        info.u32(uint32_t(f.height));
        info.u16(f.planes);
        info.u16(f.bitsPerPixel);
        info.u32(f.compression);
        info.u32(f.imageSize);
        info.u32(uint32_t(f.pelsPerMeter));
        info.u32(uint32_t(f.pelsPerMeter));
        info.u32(f.colorsUsed);
        info.u32(0);
    }
    for (uint32_t m : f.masks)
        info.u32(m);
    // Longer headers hold the masks and then zeros up to their size; OS/2 2.x
    // headers shorter than 40 bytes stop after their last field.
    if (!core && f.headerSize != 40)
        info.data.resize(f.headerSize - 4, 0);
    for (uint32_t c : f.palette) {
        info.bytes({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (!core)
            info.data.push_back(0);
    }
    const uint32_t offset = f.pixelOffset >= 0 ? uint32_t(f.pixelOffset) : uint32_t(14 + 4 + info.data.size());
    Bytes file;
    file.bytes({'B', 'M'});
    file.u32(uint32_t(14 + 4 + info.data.size() + f.pixels.size()));
    file.u32(0);
    file.u32(offset);
    file.u32(f.headerSize);
    file.data.insert(file.data.end(), info.data.begin(), info.data.end());
    file.data.insert(file.data.end(), f.pixels.begin(), f.pixels.end());
    return file.data;
}

} // namespace qsnap::codec::test
