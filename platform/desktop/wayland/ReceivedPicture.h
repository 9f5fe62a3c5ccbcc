#pragma once
// A picture file a Wayland desktop hands over (the portal's PNG), as a screen bitmap,
// the form an X11 grab has.
#include "codec/Bitmap.h"

#include <QByteArray>

namespace qsnap {

// Decodes any picture Qt reads. Throws ECaptureError when the data is no picture and
// EOutOfResources when its bitmap cannot be made.
codec::Bitmap receivedPicture(const QByteArray &data);

} // namespace qsnap
