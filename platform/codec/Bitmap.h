#pragma once
// A bitmap as Windows BMP files and screen grabs hold it. The pixel layout is
// the file's own, so a bitmap read from a file is written back at its depth,
// with its header kind, colour table and masks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qsnap::codec {

// Sizes of the BMP information header forms.
enum class DibHeader : uint32_t { Core = 12, Info = 40, V2 = 52, V3 = 56, V4 = 108, V5 = 124 };

// Pixel bytes allocated without being cleared: a grab overwrites every byte at once,
// and clearing 8 MB first would cost as much as the grab itself. A buffer may also
// take over memory mapped elsewhere (the shared memory a display server wrote a
// picture into), which its own release function gives back.
class PixelBuffer {
public:
    using Release = void (*)(uint8_t *data);

    PixelBuffer() = default;
    explicit PixelBuffer(size_t size) : data_(new uint8_t[size], freeArray), size_(size) {}
    PixelBuffer(uint8_t *data, size_t size, Release release) : data_(data, release), size_(size) {}
    uint8_t *data() { return data_.get(); }
    const uint8_t *data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    static void freeArray(uint8_t *data) { delete[] data; }

    std::unique_ptr<uint8_t[], Release> data_{nullptr, freeArray};
    size_t size_ = 0;
};

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    // 1, 4, 8: palette indexes; 16, 32: packed per `masks`; 24: B, G, R bytes.
    uint16_t bitsPerPixel = 32;
    DibHeader header = DibHeader::Info;
    // The masks were stated in the file (BI_BITFIELDS, or V2 and longer headers).
    bool bitfields = false;
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
    std::vector<uint32_t> palette;   // 0x00RRGGBB
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    // V4/V5 header bytes after the masks (colour space, gamma, intent), and a V5
    // embedded profile, kept so that writing gives back what was read.
    std::vector<uint8_t> headerTail;
    std::vector<uint8_t> profile;
    // Rows top-down, each `stride` bytes (4-byte aligned, as in a BMP file).
    size_t stride = 0;
    PixelBuffer pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t *row(int y) { return pixels.data() + size_t(y) * stride; }
    const uint8_t *row(int y) const { return pixels.data() + size_t(y) * stride; }

    static size_t strideFor(int32_t width, uint16_t bitsPerPixel)
    {
        return ((size_t(width) * bitsPerPixel + 31) / 32) * 4;
    }
};

} // namespace qsnap::codec
