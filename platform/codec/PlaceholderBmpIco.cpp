// PLACEHOLDER: replaced by the BMP and ICO codecs.
#include "PictureCodecs.h"
#include "Exceptions.h"
namespace qsnap::codec {
Bitmap readBmp(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeBmp(const Bitmap &, ByteSink &) {}
Icon readIcon(std::span<const uint8_t>) { throw EInvalidGraphic("placeholder"); }
void writeIcon(const Icon &, ByteSink &) {}
}
