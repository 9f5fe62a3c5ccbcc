#pragma once
// The one way the codecs read their input: little-endian fields at offsets that are
// checked against the end, so no input can make a reader look outside it.
#include "codec/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qsnap::codec {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    bool has(size_t count) const { return count <= remaining(); }

    // Moves to `offset`; past the end is a read error.
    void seek(size_t offset)
    {
        if (offset > bytes_.size())
            throw EReadError();
        position_ = offset;
    }
    void skip(size_t count) { seek(position_ + need(count)); }

    uint8_t u8() { return take(1)[0]; }
    uint16_t u16()
    {
        const uint8_t *p = take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t u32()
    {
        const uint8_t *p = take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }

    // `count` bytes from here; fewer left is a read error.
    std::span<const uint8_t> bytes(size_t count) { return {take(count), count}; }
    // Up to `count` bytes from here, fewer where the input ends.
    std::span<const uint8_t> upTo(size_t count)
    {
        const size_t n = count < remaining() ? count : remaining();
        return {take(n), n};
    }

private:
    size_t need(size_t count) const
    {
        if (!has(count))
            throw EReadError();
        return count;
    }
    const uint8_t *take(size_t count)
    {
        need(count);
        const uint8_t *p = bytes_.data() + position_;
        position_ += count;
        return p;
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

} // namespace qsnap::codec
