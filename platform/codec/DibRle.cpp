#include "DibRle.h"

#include "DibHeader.h"

#include <cstring>

namespace qsnap::codec {

namespace {

enum Escape : uint8_t { EndOfLine = 0, EndOfBitmap = 1, Delta = 2 };

// Writes pixels at a position counted from the bottom-left, as the runs are.
class RleCanvas {
public:
    RleCanvas(Bitmap &bitmap, bool fourBit) : bitmap_(bitmap), fourBit_(fourBit)
    {
        std::memset(bitmap.pixels.data(), 0, bitmap.pixels.size());
    }

    void put(uint8_t index)
    {
        if (x_ >= size_t(bitmap_.width) || y_ >= size_t(bitmap_.height))
            throwInvalidBitmap();
        uint8_t *row = bitmap_.row(int(size_t(bitmap_.height) - 1 - y_));
        if (fourBit_)
            row[x_ / 2] |= uint8_t(index << (x_ % 2 ? 0 : 4));
        else
            row[x_] = index;
        ++x_;
    }
    void endLine()
    {
        x_ = 0;
        ++y_;
    }
    void move(uint8_t dx, uint8_t dy)
    {
        x_ += dx;
        y_ += dy;
        if (x_ > size_t(bitmap_.width) || y_ > size_t(bitmap_.height))
            throwInvalidBitmap();
    }

private:
    Bitmap &bitmap_;
    bool fourBit_;
    size_t x_ = 0;
    size_t y_ = 0;
};

} // namespace

void decodeRle(Bitmap &bitmap, bool fourBit, std::span<const uint8_t> data)
{
    RleCanvas canvas(bitmap, fourBit);
    size_t at = 0;
    auto nibble = [](uint8_t byte, size_t i) { return uint8_t(i % 2 ? byte & 0x0F : byte >> 4); };
    while (data.size() - at >= 2) {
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
            if (data.size() - at < 2)
                return;
            canvas.move(data[at], data[at + 1]);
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
