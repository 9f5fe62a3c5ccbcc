#pragma once
// Pictures are shown pixel for pixel in the device pixels of the screen a widget is
// on, whatever that screen's scale: a picture N pixels wide takes N / ratio logical
// units. The images keep their ratio of 1, since retagging an image that shares a
// bitmap's bytes would copy them; the painter works in device pixels instead.
#include <QRect>
#include <QSize>

class QPainter;

namespace qsnap {

// The logical size that holds `pixels` device pixels at `ratio` device pixels per
// logical unit, rounded up so that no pixel is cut off.
QSize logicalSize(QSize pixels, qreal ratio);

// Turns the painter's coordinates into the device pixels of what it paints on and
// returns the ratio: an image drawn at its own size then lands pixel for pixel.
qreal paintInDevicePixels(QPainter &painter);

// A logical rectangle in device pixels at `ratio`.
QRect devicePixels(const QRect &logical, qreal ratio);

} // namespace qsnap
