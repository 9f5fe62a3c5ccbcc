// Seeds: emf wmf
// Reads any bytes as a metafile; what reads is played into the WMF recorder and
// written as a placeable metafile, which must read back.
#include "AcceptedInput.h"
#include "codec/PictureCodecs.h"
#include "codec/metafile/EnhancedToWindows.h"
#include "codec/metafile/MetafilePlayer.h"
#include "codec/metafile/WindowsRecorder.h"

using namespace qsnap;
using namespace qsnap::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Metafile> metafile = fuzz::accepted([&] { return readMetafile({data, size}); });
    if (!metafile)
        return 0;
    metafile::WindowsRecorder recorder(metafile->width, metafile->height, metafile::windowsUnitsPerPixel(*metafile));
    metafile::playMetafile(*metafile, recorder);
    recorder.finish();

    VectorSink placeable;
    writeMetafile(*metafile, true, placeable);
    fuzz::require(readMetafile(placeable.buffer).kind == Metafile::Kind::Placeable,
                  "placeable metafile written does not read back as one");
    return 0;
}
