#pragma once
// Small metafiles built by the tests, record by record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qsnap::codec::test {

inline void putLe(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// An enhanced metafile whose frame is 25.4 mm square (96 by 96 pixels shown) on a
// reference device of 10 pixels per millimetre: device units 0 to 254 cover the picture.
class EmfBuilder {
public:
    static constexpr int32_t kDeviceSize = 254;

    // A record of 32-bit fields.
    EmfBuilder &record(uint32_t type, std::initializer_list<uint32_t> fields)
    {
        std::vector<uint8_t> payload;
        for (uint32_t f : fields)
            putLe(payload, f, 4);
        return raw(type, payload);
    }
    EmfBuilder &raw(uint32_t type, const std::vector<uint8_t> &payload)
    {
        putLe(records_, type, 4);
        putLe(records_, uint32_t(8 + payload.size() + (4 - payload.size() % 4) % 4), 4);
        records_.insert(records_.end(), payload.begin(), payload.end());
        records_.resize(records_.size() + (4 - payload.size() % 4) % 4, 0);
        ++count_;
        return *this;
    }
    // A record whose size counts its payload exactly, a multiple of 4 or not.
    EmfBuilder &unpadded(uint32_t type, const std::vector<uint8_t> &payload)
    {
        putLe(records_, type, 4);
        putLe(records_, uint32_t(8 + payload.size()), 4);
        records_.insert(records_.end(), payload.begin(), payload.end());
        ++count_;
        return *this;
    }
    EmfBuilder &frame(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        frame_ = {left, top, right, bottom};
        return *this;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> records = records_;
        putLe(records, 14, 4); // EMR_EOF
        putLe(records, 20, 4);
        putLe(records, 0, 4);
        putLe(records, 0, 4);
        putLe(records, 20, 4);
        std::vector<uint8_t> out;
        for (uint32_t v : {1u, 88u, 0u, 0u, uint32_t(kDeviceSize), uint32_t(kDeviceSize)})
            putLe(out, v, 4);
        for (int32_t v : frame_)
            putLe(out, uint32_t(v), 4);
        for (uint32_t v : {0x464D4520u, 0x10000u, uint32_t(88 + records.size()), count_ + 2})
            putLe(out, v, 4);
        putLe(out, 16, 2); // handles
        putLe(out, 0, 2);
        for (uint32_t v : {0u, 0u, 0u, 1000u, 1000u, 100u, 100u})
            putLe(out, v, 4);
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }

private:
    std::vector<uint8_t> records_;
    uint32_t count_ = 0;
    std::array<int32_t, 4> frame_{0, 0, 2540, 2540};
};

// A placeable Windows metafile, 1000 units square at 1000 units per inch (96 by
// 96 pixels shown), whose window is set to those units.
class WmfBuilder {
public:
    WmfBuilder()
    {
        record(0x020B, {0, 0});        // SETWINDOWORG
        record(0x020C, {1000, 1000});  // SETWINDOWEXT
    }
    // A record of 16-bit parameters, in the order they are stored.
    WmfBuilder &record(uint16_t function, std::initializer_list<int32_t> params)
    {
        std::vector<uint8_t> payload;
        for (int32_t p : params)
            putLe(payload, uint32_t(p), 2);
        return raw(function, payload);
    }
    WmfBuilder &raw(uint16_t function, std::vector<uint8_t> payload)
    {
        payload.resize(payload.size() + payload.size() % 2, 0);
        maxRecordWords_ = std::max(maxRecordWords_, uint32_t(3 + payload.size() / 2));
        putLe(records_, uint32_t(3 + payload.size() / 2), 4);
        putLe(records_, function, 2);
        records_.insert(records_.end(), payload.begin(), payload.end());
        return *this;
    }
    WmfBuilder &bounds(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch)
    {
        bounds_[0] = left, bounds_[1] = top, bounds_[2] = right, bounds_[3] = bottom;
        unitsPerInch_ = unitsPerInch;
        return *this;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        putLe(out, 0x9AC6CDD7, 4);
        putLe(out, 0, 2);
        for (int16_t v : bounds_)
            putLe(out, uint16_t(v), 2);
        putLe(out, unitsPerInch_, 2);
        putLe(out, 0, 4);
        uint16_t checksum = 0;
        for (size_t i = 0; i < 20; i += 2)
            checksum ^= uint16_t(out[i] | out[i + 1] << 8);
        putLe(out, checksum, 2);
        std::vector<uint8_t> records = records_;
        putLe(records, 3, 4); // META_EOF
        putLe(records, 0, 2);
        for (uint32_t v : {1u, 9u, 0x300u})
            putLe(out, v, 2);
        putLe(out, uint32_t(9 + records.size() / 2), 4);
        putLe(out, 8, 2);
        // libwmf refuses a file whose largest record is not the one stated.
        putLe(out, maxRecordWords_, 4);
        putLe(out, 0, 2);
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }

private:
    std::vector<uint8_t> records_;
    uint32_t maxRecordWords_ = 3;
    int16_t bounds_[4] = {0, 0, 1000, 1000};
    uint16_t unitsPerInch_ = 1000;
};

} // namespace qsnap::codec::test
