#pragma once
// A picture a Wayland desktop hands over (a file or a helper's output), as a screen
// bitmap, the form an X11 grab has.
#include "codec/Bitmap.h"

#include <QByteArray>

namespace qsnap {

// Decodes a binary PPM (grim's output, read directly) or any picture Qt reads (PNG). Throws qsnap::Exception when
// the data is no picture and EOutOfResources when its bitmap cannot be made.
codec::Bitmap screenBitmap(const QByteArray &data);

} // namespace qsnap
