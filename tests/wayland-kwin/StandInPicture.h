#pragma once
// The screen as the tests' stand-in for KWin's screenshots shows it: every pixel says
// where it is, so a picture shows which part of the screen was read.
#include <QImage>
#include <QRect>

namespace qsnap::test {

inline QRgb standInPixel(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF));
}

// The part `area` of that screen, in logical pixels.
inline QImage standInPicture(QRect area)
{
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            picture.setPixel(x, y, standInPixel(area.x() + x, area.y() + y));
    return picture;
}

} // namespace qsnap::test
