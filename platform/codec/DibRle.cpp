#include "codec/DibRle.h"

#include <algorithm>
#include <cstring>

namespace qsnap::codec {

namespace {

enum Escape : uint8_t { EndOfLine = 0, EndOfBitmap = 1, Delta = 2 };

// Writes pixels at a position counted in the file's row order, bottom-up unless
// the header says top-down; a pixel past the row end is dropped.
class RleCanvas {
public:
    RleCanvas(Bitmap &bitmap, bool fourBit, bool topDown) : bitmap_(bitmap), fourBit_(fourBit), topDown_(topDown)
    {
        std::memset(bitmap.pixels.data(), 0, bitmap.pixels.size());
    }

    // False once the position has left the bitmap's rows: nothing more can be drawn.
    bool inside() const { return y_ < size_t(bitmap_.height); }

    void put(uint8_t index)
    {
        if (x_ < size_t(bitmap_.width) && inside()) {
            uint8_t *row = bitmap_.row(int(topDown_ ? y_ : size_t(bitmap_.height) - 1 - y_));
            if (fourBit_)
                row[x_ / 2] |= uint8_t(index << (x_ % 2 ? 0 : 4));
            else
                row[x_] = index;
        }
        ++x_;
    }
    void endLine()
    {
        x_ = 0;
        ++y_;
    }
    // False when the delta jumps outside the picture.
    bool move(uint8_t dx, uint8_t dy)
    {
        x_ += dx;
        y_ += dy;
        return x_ <= size_t(bitmap_.width) && inside();
    }

private:
    Bitmap &bitmap_;
    bool fourBit_;
    bool topDown_;
    size_t x_ = 0;
    size_t y_ = 0;
};

} // namespace

void decodeRle(Bitmap &bitmap, bool fourBit, bool topDown, std::span<const uint8_t> data)
{
    RleCanvas canvas(bitmap, fourBit, topDown);
    size_t at = 0;
    auto nibble = [](uint8_t byte, size_t i) { return uint8_t(i % 2 ? byte & 0x0F : byte >> 4); };
    while (data.size() - at >= 2 && canvas.inside()) {
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (size_t i = 0; i < count; ++i)
                canvas.put(fourBit ? nibble(value, i) : value);
            continue;
        }
        switch (value) {
        case EndOfLine:
            canvas.endLine();
            break;
        case EndOfBitmap:
            return;
        case Delta:
            if (data.size() - at < 2 || !canvas.move(data[at], data[at + 1]))
                return;
            at += 2;
            break;
        default: {
            // An absolute run: `value` pixels as they are, padded to a 16-bit boundary.
            const size_t bytes = fourBit ? (value + 1u) / 2 : value;
            const size_t present = std::min(bytes, data.size() - at);
            for (size_t i = 0; i < value && (fourBit ? i / 2 : i) < present; ++i)
                canvas.put(fourBit ? nibble(data[at + i / 2], i) : data[at + i]);
            if (present < bytes)
                return;
            at += (bytes + 1) & ~size_t(1);
            at = std::min(at, data.size());
            break;
        }
        }
    }
}

} // namespace qsnap::codec
