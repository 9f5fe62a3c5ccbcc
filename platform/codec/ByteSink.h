#pragma once
// Where encoders put their bytes: a file being written or a buffer in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qsnap::codec {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws EWriteError when the bytes cannot all be taken.
    virtual void write(const void *data, size_t size) = 0;
};

class VectorSink final : public ByteSink {
public:
    void write(const void *data, size_t size) override
    {
        const auto *bytes = static_cast<const uint8_t *>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> buffer;
};

} // namespace qsnap::codec
