#pragma once
// What the metafile tests look at: a metafile as our player draws it, on white at
// its shown size, and how far two pictures of one size are apart.
#include "codec/Metafile.h"
#include "picture/MetafilePainter.h"

#include <QImage>
#include <QPainter>

namespace qsnap::codec::test {

inline QImage drawnOnWhite(const codec::Metafile &m)
{
    QImage image(m.width, m.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawMetafile(m, painter, QRectF(0, 0, m.width, m.height));
    return image;
}

// The mean of the channels' differences, 0 to 255.
inline double meanDifference(const QImage &a, const QImage &b)
{
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (qint64(a.width()) * a.height() * 3);
}

} // namespace qsnap::codec::test
