#include "picture/BitmapImage.h"

#include "codec/BitmapUnpack.h"
#include "codec/DibFormat.h"

namespace qsnap {

namespace {

using codec::Bitmap;

// Indexes past a short colour table show black, as in the browsers.
QList<QRgb> colourTable(const Bitmap &b)
{
    QList<QRgb> table(qsizetype(1) << b.bitsPerPixel, qRgb(0, 0, 0));
    for (size_t i = 0; i < b.palette.size() && i < size_t(table.size()); ++i)
        table[qsizetype(i)] = 0xFF000000u | b.palette[i];
    return table;
}

// The bitmap's own bytes as an image that keeps `owner` alive for as long as it lives.
QImage shared(const Bitmap &b, QImage::Format format, std::shared_ptr<const void> owner)
{
    if (!owner)
        return QImage(b.pixels.data(), b.width, b.height, qsizetype(b.stride), format).copy();
    auto *keeper = new std::shared_ptr<const void>(std::move(owner));
    return QImage(b.pixels.data(), b.width, b.height, qsizetype(b.stride), format,
                  [](void *info) { delete static_cast<std::shared_ptr<const void> *>(info); }, keeper);
}

QImage indexed4(const Bitmap &b)
{
    QImage image(b.width, b.height, QImage::Format_Indexed8);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t *in = b.row(y);
        uchar *out = image.scanLine(y);
        for (int x = 0; x < b.width; ++x)
            out[x] = x % 2 ? in[x / 2] & 0x0F : in[x / 2] >> 4;
    }
    return image;
}

// Bit fields Qt has no format for, through the codec's unpacker.
QImage unpacked(const Bitmap &b)
{
    QImage image(b.width, b.height, b.masks[3] ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < b.height; ++y)
        codec::unpackRow(b, y, reinterpret_cast<uint32_t *>(image.scanLine(y)));
    return image;
}

bool masksAre(const Bitmap &b, std::array<uint32_t, 4> masks)
{
    return b.masks == masks;
}

} // namespace

QImage bitmapImage(const codec::Bitmap &b, std::shared_ptr<const void> owner)
{
    if (b.empty())
        return {};
    QImage image;
    switch (b.bitsPerPixel) {
    case 1:
        image = shared(b, QImage::Format_Mono, std::move(owner));
        break;
    case 4:
        image = indexed4(b);
        break;
    case 8:
        image = shared(b, QImage::Format_Indexed8, std::move(owner));
        break;
    case 24:
        return shared(b, QImage::Format_BGR888, std::move(owner));
    case 16:
        if (!b.bitfields || masksAre(b, codec::dib::kRgb555Masks))
            return shared(b, QImage::Format_RGB555, std::move(owner));
        if (masksAre(b, {0xF800, 0x07E0, 0x001F, 0}))
            return shared(b, QImage::Format_RGB16, std::move(owner));
        return unpacked(b);
    case 32:
        // A plain 32-bit bitmap holds 0xFF above its colour in memory, as an RGB32
        // image must to be painted opaque; bit fields hold the file's own bytes there.
        if (!b.bitfields)
            return shared(b, QImage::Format_RGB32, std::move(owner));
        if (masksAre(b, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}))
            return shared(b, QImage::Format_ARGB32, std::move(owner));
        return unpacked(b);
    default:
        return {};
    }
    image.setColorTable(colourTable(b));
    return image;
}

} // namespace qsnap
