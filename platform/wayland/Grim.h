#pragma once
// The pixels of a screen area, read by grim through the wlroots screen-copy protocol.
#include "codec/Bitmap.h"

#include <QRect>
#include <QString>

namespace qsnap::sway {

// grim's path; throws qsnap::Exception when it is not installed.
QString grimProgram();

// What the outputs show inside `area` (logical coordinates) at `scale` device pixels
// per logical pixel; parts outside every output are black. Throws qsnap::Exception
// when grim is missing or fails.
codec::Bitmap grimCapture(QRect area, double scale);

} // namespace qsnap::sway
