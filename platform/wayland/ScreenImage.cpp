#include "ScreenImage.h"

#include "Exceptions.h"

#include <QImage>

#include <new>

namespace qsnap {

codec::Bitmap screenBitmap(const QByteArray &data)
{
    QImage image;
    if (!image.loadFromData(data))
        throw Exception("画面の画像を読み取れません");
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources();
    codec::Bitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.stride = codec::Bitmap::strideFor(bitmap.width, 32);
    try {
        bitmap.pixels = codec::PixelBuffer(bitmap.stride * size_t(bitmap.height));
    } catch (const std::bad_alloc &) {
        throw EOutOfResources();
    }
    // Qt keeps 0xFF in the unused byte; the screen's own pixels have 0 there.
    for (int y = 0; y < bitmap.height; ++y) {
        const auto *from = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
        auto *to = reinterpret_cast<uint32_t *>(bitmap.row(y));
        for (int x = 0; x < bitmap.width; ++x)
            to[x] = from[x] & 0x00FFFFFF;
    }
    return bitmap;
}

} // namespace qsnap
