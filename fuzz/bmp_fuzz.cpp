// Seeds: bmpsuite/g bmpsuite/q bmpsuite/b
// Any input either fails as an invalid picture or a read error, or gives a bitmap
// that writes and reads back as the same bitmap.
#include "BitmapCompare.h"
#include "Exceptions.h"
#include "codec/PictureCodecs.h"

#include <cstdio>
#include <cstdlib>

using namespace qsnap;
using namespace qsnap::codec;

constexpr size_t kLargestCompared = size_t(1) << 20; // pixels

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bitmap bitmap;
    try {
        bitmap = readBmp({data, size});
    } catch (const EInvalidGraphic &) {
        return 0;
    } catch (const EReadError &) {
        return 0;
    }
    // Writing and comparing every pixel of a large bitmap would slow the search more than it finds.
    if (bitmap.empty() || size_t(bitmap.width) * size_t(bitmap.height) > kLargestCompared)
        return 0;
    VectorSink sink;
    writeBmp(bitmap, sink);
    const std::string difference = test::differenceBetween(bitmap, readBmp(sink.buffer));
    if (!difference.empty()) {
        std::fprintf(stderr, "written bitmap reads back different: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
