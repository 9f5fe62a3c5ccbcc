// PLACEHOLDER: replaced by the BMP, ICO and metafile codecs.
#include "PictureCodecs.h"
#include "Exceptions.h"
namespace qsnap::codec {
// The readers here throw whatever input they get, without looking at it; the writers return
// without touching the sink, so their callers see success and no output.
Bitmap readBmp(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeBmp(const Bitmap &, ByteSink &) {}
Icon readIcon(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeIcon(const Icon &, ByteSink &) {}
Metafile readMetafile(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeMetafile(const Metafile &, bool, ByteSink &) {}
}
