#include "picture/IconImage.h"

#include "codec/Exceptions.h"
#include "codec/IcoEntries.h"
#include "picture/BitmapImage.h"

namespace qsnap {

namespace {

// A bitmap icon image with its transparency: its own alpha where it has one,
// else the AND mask.
QImage maskedImage(const codec::IconBitmap &icon)
{
    const codec::Bitmap &c = icon.colour;
    if (icon.alphaChannel)
        return QImage(c.pixels.data(), c.width, c.height, qsizetype(c.stride), QImage::Format_ARGB32).copy();
    QImage image = bitmapImage(c, nullptr).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < c.height; ++y) {
        const uint8_t *mask = icon.mask.data() + size_t(y) * icon.maskStride;
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < c.width; ++x)
            if (mask[x / 8] & (0x80 >> (x % 8)))
                pixels[x] = 0;
    }
    return image;
}

QImage entryImage(const codec::IconEntry &entry)
{
    if (entry.png)
        return QImage::fromData(entry.bytes.data(), int(entry.bytes.size()), "PNG");
    return maskedImage(codec::decodeIconBitmap(entry.bytes));
}

} // namespace

QImage iconImage(const codec::Icon &icon, int size)
{
    try {
        const auto entries = codec::iconEntries(icon);
        const auto best = codec::bestIconEntry(entries, size);
        if (!best)
            return {};
        QImage image = entryImage(entries[*best]);
        if (image.isNull())
            return {};
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    } catch (const Exception &) {
        // A damaged image shows as no picture; the file itself was accepted on reading.
        return {};
    }
}

} // namespace qsnap
