/*
 * Makes a test picture and looks for it, pixel by pixel, in a larger image. findPicture tries each
 * position and leaves the full comparison to pictureDifference, whose empty string means a match.
 * Both compare colour only, with alpha forced to opaque.
 */
#include "ShownPicture.h"

namespace qsnap::test {

QImage patternedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    // Pixel (0,0) is black, (1,0) is (37, 5, 3) and (0,1) is (11, 53, 1).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (y * 53 + x * 5) & 0xFF, (x * y * 7 + 3 * x + y) & 0xFF));
    return picture;
}

QString pictureDifference(const QImage &shown, QPoint at, const QImage &picture, QRect ignore)
{
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    // A picture 100 wide at x = 10 needs an image at least 110 wide.
    if (!rgb.rect().contains(QRect(at, picture.size())))
        return QStringLiteral("the picture (%1x%2 at %3,%4) does not fit in what shows (%5x%6)")
            .arg(picture.width()).arg(picture.height()).arg(at.x()).arg(at.y()).arg(rgb.width()).arg(rgb.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (ignore.contains(at + QPoint(x, y)))
                continue;
            const QRgb expected = picture.pixel(x, y) | 0xFF000000u;
            const QRgb actual = rgb.pixel(at + QPoint(x, y)) | 0xFF000000u;
            if (actual != expected)
                return QStringLiteral("picture pixel %1,%2 shows as %3, not %4")
                    .arg(x).arg(y).arg(actual, 8, 16, QLatin1Char('0')).arg(expected, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

std::optional<QPoint> findPicture(const QImage &shown, const QImage &picture)
{
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    // Reading this pixel requires a picture that is not empty.
    const QRgb first = picture.pixel(0, 0) | 0xFF000000u;
    // In a width of 5, a picture 3 wide is tried at x = 0 to 2; a larger picture is never tried.
    for (int y = 0; y + picture.height() <= rgb.height(); ++y)
        for (int x = 0; x + picture.width() <= rgb.width(); ++x)
            if ((rgb.pixel(x, y) | 0xFF000000u) == first && pictureDifference(rgb, QPoint(x, y), picture).isEmpty())
                return QPoint(x, y);
    return std::nullopt;
}

} // namespace qsnap::test
