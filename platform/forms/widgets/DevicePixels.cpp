/*
 * Converts between logical units and device pixels for drawing pictures unscaled.
 */
#include "forms/widgets/DevicePixels.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace qsnap {

QSize logicalSize(QSize pixels, qreal ratio)
{
    // At ratio 1.5, 100 pixels come to 66.67 units and are given 67.
    return QSize(int(std::ceil(pixels.width() / ratio)), int(std::ceil(pixels.height() / ratio)));
}

qreal paintInDevicePixels(QPainter &painter)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    return ratio;
}

QRect devicePixels(const QRect &logical, qreal ratio)
{
    return QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
}

} // namespace qsnap
