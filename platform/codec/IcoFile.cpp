#include "PictureCodecs.h"

#include "ByteReader.h"
#include "Exceptions.h"
#include "IcoFormat.h"

namespace qsnap::codec {

Icon readIcon(std::span<const uint8_t> file)
{
    ByteReader reader(file);
    ByteReader header(reader.bytes(ico::kHeaderSize));
    const uint16_t reserved = header.u16();
    const uint16_t type = header.u16();
    const uint16_t count = header.u16();
    // Type 2 is a cursor, whose directory holds hot spots instead of depths.
    if (reserved != 0 || (type != ico::kTypeUnspecified && type != ico::kTypeIcon))
        ico::throwInvalidIcon();
    if (!reader.has(size_t(count) * ico::kDirectoryEntrySize))
        throw EReadError();
    // An image said to lie past the end is a damaged file, not one to show empty.
    for (uint16_t i = 0; i < count; ++i) {
        ByteReader entry(reader.bytes(ico::kDirectoryEntrySize));
        entry.seek(ico::kEntrySizeOffset);
        const uint32_t size = entry.u32();
        const uint32_t offset = entry.u32();
        if (offset > file.size() || size > file.size() - offset)
            ico::throwInvalidIcon();
    }
    return Icon{std::vector<uint8_t>(file.begin(), file.end())};
}

void writeIcon(const Icon &icon, ByteSink &sink)
{
    if (!icon.fileBytes.empty())
        sink.write(icon.fileBytes.data(), icon.fileBytes.size());
}

} // namespace qsnap::codec
