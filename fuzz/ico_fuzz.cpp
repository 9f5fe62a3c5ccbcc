// Seeds: ico bmpsuite/g
// Any input either fails the icon header test, or is kept byte for byte and its
// images either decode or fail as invalid or short.
#include "AcceptedInput.h"
#include "codec/IcoEntries.h"
#include "codec/PictureCodecs.h"

#include <algorithm>

using namespace qsnap;
using namespace qsnap::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Icon> icon = fuzz::accepted([&] { return readIcon({data, size}); });
    if (!icon)
        return 0;
    VectorSink sink;
    writeIcon(*icon, sink);
    fuzz::require(sink.buffer.size() == size && std::equal(sink.buffer.begin(), sink.buffer.end(), data),
                  "written icon differs from the file read");
    const auto entries = iconEntries(*icon);
    bestIconEntry(entries, 32);
    for (const IconEntry &entry : entries) {
        if (entry.png)
            continue;
        if (const auto image = fuzz::accepted([&] { return decodeIconBitmap(entry.bytes); }))
            fuzz::require(image->mask.size() == image->maskStride * size_t(image->colour.height),
                          "icon mask of the wrong size");
    }
    return 0;
}
