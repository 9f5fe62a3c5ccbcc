#pragma once
// Field readers shared by the two players: points, rectangles and slices of a
// record, all through the bounds-checked reader.
#include "codec/ByteReader.h"
#include "codec/metafile/Geometry.h"

#include <bit>
#include <vector>

namespace qsnap::codec::metafile {

inline PointF readPoint32(ByteReader &in)
{
    const double x = in.i32();
    return {x, double(in.i32())};
}

inline PointF readPoint16(ByteReader &in)
{
    const double x = in.i16();
    return {x, double(in.i16())};
}

inline double readFloat(ByteReader &in)
{
    return std::bit_cast<float>(in.u32());
}

// `count` points; a count larger than the record holds is a read error before anything is allocated.
inline std::vector<PointF> readPoints(ByteReader &in, size_t count, bool small)
{
    if (count > in.remaining() / (small ? 4 : 8))
        throw EReadError();
    std::vector<PointF> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i)
        points.push_back(small ? readPoint16(in) : readPoint32(in));
    return points;
}

// `size` bytes at `offset` of the record, or a read error when they are not all inside it.
inline std::span<const uint8_t> slice(std::span<const uint8_t> record, size_t offset, size_t size)
{
    if (offset > record.size() || size > record.size() - offset)
        throw EReadError();
    return record.subspan(offset, size);
}

} // namespace qsnap::codec::metafile
