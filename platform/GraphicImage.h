#pragma once
// The Qt side of the codec core: turning graphics into images the widgets draw.
#include "codec/Bitmap.h"
#include "codec/Icon.h"
#include "codec/Metafile.h"

#include <QImage>

#include <memory>

class QPainter;
class QRectF;

namespace qsnap {

// The bitmap as an image. Where Qt has the bitmap's pixel layout the image uses
// the bitmap's own bytes and keeps `owner` alive as long as it does; otherwise the
// pixels are converted.
QImage bitmapImage(const codec::Bitmap &bitmap, std::shared_ptr<const void> owner);

// The best image of the icon for `size` by `size`, scaled to that size, with its
// transparency; a null image when the icon's images are damaged.
QImage iconImage(const codec::Icon &icon, int size);

// Plays the metafile's records onto the painter, mapped onto `target`.
void drawMetafile(const codec::Metafile &metafile, QPainter &painter, const QRectF &target);

} // namespace qsnap
