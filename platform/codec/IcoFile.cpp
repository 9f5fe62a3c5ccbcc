#include "codec/PictureCodecs.h"

#include "codec/ByteReader.h"
#include "codec/Exceptions.h"
#include "codec/IcoFormat.h"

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
    // A directory that claims more than the file holds still shows the images that
    // are there; an icon with none of its images whole is damaged, not empty.
    if (count > 0 && ico::wholeEntries(file).empty())
        ico::throwInvalidIcon();
    return Icon{std::vector<uint8_t>(file.begin(), file.end())};
}

void writeIcon(const Icon &icon, ByteSink &sink)
{
    if (!icon.fileBytes.empty())
        sink.write(icon.fileBytes.data(), icon.fileBytes.size());
}

} // namespace qsnap::codec
