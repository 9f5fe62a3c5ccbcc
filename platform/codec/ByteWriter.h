#pragma once
// The one way the codecs build what they write: little-endian fields appended to
// a buffer, and fields written before patched in place, the counterpart of ByteReader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qsnap::codec {

class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) { bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v)
    {
        bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void bytes(std::span<const uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    void zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); }

    // Overwrites a field already written at `offset`.
    void u16At(size_t offset, uint16_t v)
    {
        bytes_.at(offset + 1) = uint8_t(v >> 8);
        bytes_[offset] = uint8_t(v);
    }
    void u32At(size_t offset, uint32_t v)
    {
        u16At(offset + 2, uint16_t(v >> 16));
        u16At(offset, uint16_t(v));
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t> &data() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace qsnap::codec
