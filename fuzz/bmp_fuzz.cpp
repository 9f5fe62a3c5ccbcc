// Seeds: bmpsuite/g bmpsuite/q bmpsuite/b
// Any input either fails as an invalid picture or a read error, or gives a bitmap
// that writes and reads back as the same bitmap.
#include "AcceptedInput.h"
#include "BitmapCompare.h"
#include "codec/PictureCodecs.h"

using namespace qsnap;
using namespace qsnap::codec;

constexpr size_t kLargestCompared = size_t(1) << 20; // pixels

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Bitmap> bitmap = fuzz::accepted([&] { return readBmp({data, size}); });
    // Writing and comparing every pixel of a large bitmap would slow the search more than it finds.
    if (!bitmap || bitmap->empty() || size_t(bitmap->width) * size_t(bitmap->height) > kLargestCompared)
        return 0;
    VectorSink sink;
    writeBmp(*bitmap, sink);
    const std::string difference = test::differenceBetween(*bitmap, readBmp(sink.buffer));
    fuzz::require(difference.empty(), ("written bitmap reads back different: " + difference).c_str());
    return 0;
}
