#pragma once
// A bitmap of the codec core as an image the widgets draw.
#include "codec/Bitmap.h"

#include <QImage>

#include <memory>

namespace qsnap {

// The bitmap as an image. Where Qt has the bitmap's pixel layout the image uses
// the bitmap's own bytes and keeps `owner` alive as long as it does; otherwise the
// pixels are converted.
QImage bitmapImage(const codec::Bitmap &bitmap, std::shared_ptr<const void> owner);

} // namespace qsnap
