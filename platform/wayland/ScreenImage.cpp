#include "ScreenImage.h"

#include "CaptureError.h"
#include "ScreenPixels.h"

#include <QImage>

#include <charconv>
#include <optional>

namespace qsnap {

namespace {

// A binary PPM of 8-bit samples (what grim writes): "P6", width, height and 255,
// separated by white space, one more white-space byte, then R, G, B rows. Nothing
// when the data is not that.
std::optional<codec::Bitmap> fromPpm(const QByteArray &data)
{
    const char *at = data.constData();
    const char *end = at + data.size();
    if (!data.startsWith("P6"))
        return std::nullopt;
    at += 2;
    int fields[3] = {};
    for (int &field : fields) {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        const auto [next, error] = std::from_chars(at, end, field);
        if (error != std::errc() || field <= 0)
            return std::nullopt;
        at = next;
    }
    if (fields[2] != 255 || at == end)
        return std::nullopt;
    ++at;
    const int width = fields[0];
    const int height = fields[1];
    if (size_t(end - at) / 3 / size_t(width) < size_t(height))
        return std::nullopt;
    codec::Bitmap bitmap = NewScreenBitmap(width, height);
    const auto *rgb = reinterpret_cast<const uint8_t *>(at);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(bitmap.row(y));
        for (int x = 0; x < width; ++x, rgb += 3)
            row[x] = UnusedByte | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return bitmap;
}

} // namespace

codec::Bitmap screenBitmap(const QByteArray &data)
{
    if (std::optional<codec::Bitmap> bitmap = fromPpm(data))
        return std::move(*bitmap);
    QImage image;
    if (!image.loadFromData(data))
        throw ECaptureError::unreadablePicture();
    return ScreenBitmapFromImage(image);
}

} // namespace qsnap
