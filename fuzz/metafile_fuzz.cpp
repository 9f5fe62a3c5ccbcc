// Seeds: emf wmf
// Reads any bytes as a metafile; what reads is played into the WMF recorder and
// written as a placeable metafile, which must read back.
#include "Exceptions.h"
#include "codec/PictureCodecs.h"
#include "codec/metafile/EnhancedToWindows.h"
#include "codec/metafile/MetafilePlayer.h"
#include "codec/metafile/WindowsRecorder.h"

#include <cstdlib>

using namespace qsnap;
using namespace qsnap::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Metafile metafile;
    try {
        metafile = readMetafile({data, size});
    } catch (const EInvalidGraphic &) {
        return 0;
    } catch (const EReadError &) {
        return 0;
    }
    metafile::WindowsRecorder recorder(metafile.width, metafile.height, metafile::windowsUnitsPerPixel(metafile));
    metafile::playMetafile(metafile, recorder);
    recorder.finish();

    VectorSink placeable;
    writeMetafile(metafile, true, placeable);
    if (readMetafile(placeable.buffer).kind != Metafile::Kind::Placeable)
        std::abort();
    return 0;
}
