#pragma once
// Entry points of the codec core. Readers take the whole file in memory and throw
// EInvalidGraphic for content that fails its kind's test and EReadError for input
// that ends before its headers are complete; writers throw EWriteError from the sink.
#include "codec/Bitmap.h"
#include "codec/ByteSink.h"
#include "codec/Icon.h"
#include "codec/Metafile.h"

#include <span>

namespace qsnap::codec {

// A zero-byte input is an empty bitmap.
Bitmap readBmp(std::span<const uint8_t> file);
// An empty bitmap writes nothing.
void writeBmp(const Bitmap &bitmap, ByteSink &sink);

Icon readIcon(std::span<const uint8_t> file);
void writeIcon(const Icon &icon, ByteSink &sink);

// Either metafile form, decided by content.
Metafile readMetafile(std::span<const uint8_t> file);
// asPlaceable: write a placeable Windows metafile, converting an enhanced one.
void writeMetafile(const Metafile &metafile, bool asPlaceable, ByteSink &sink);

} // namespace qsnap::codec
