#pragma once
// An icon of the codec core as an image the widgets draw.
#include "codec/Icon.h"

#include <QImage>

namespace qsnap {

// The best image of the icon for `size` by `size`, scaled to that size, with its
// transparency; a null image when the icon's images are damaged.
QImage iconImage(const codec::Icon &icon, int size);

} // namespace qsnap
