// Seeds: ico bmpsuite/g
// Any input either fails the icon header test, or is kept byte for byte and its
// images either decode or fail as invalid or short.
#include "codec/IcoEntries.h"
#include "Exceptions.h"
#include "codec/PictureCodecs.h"

#include <cstdlib>

using namespace qsnap;
using namespace qsnap::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Icon icon;
    try {
        icon = readIcon({data, size});
    } catch (const EInvalidGraphic &) {
        return 0;
    } catch (const EReadError &) {
        return 0;
    }
    VectorSink sink;
    writeIcon(icon, sink);
    if (sink.buffer.size() != size || !std::equal(sink.buffer.begin(), sink.buffer.end(), data))
        std::abort();
    const auto entries = iconEntries(icon);
    bestIconEntry(entries, 32);
    for (const IconEntry &entry : entries) {
        if (entry.png)
            continue;
        try {
            const IconBitmap image = decodeIconBitmap(entry.bytes);
            if (image.mask.size() != image.maskStride * size_t(image.colour.height))
                std::abort();
        } catch (const EInvalidGraphic &) {
        } catch (const EReadError &) {
        }
    }
    return 0;
}
