// PLACEHOLDER: replaced by the metafile codec.
#include "PictureCodecs.h"
#include "Exceptions.h"
namespace qsnap::codec {
Metafile readMetafile(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeMetafile(const Metafile &, bool, ByteSink &) {}
}
