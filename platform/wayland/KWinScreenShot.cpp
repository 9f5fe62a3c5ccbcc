#include "KWinScreenShot.h"

#include "Exceptions.h"
#include "ScreenPixels.h"

#include <QByteArray>
#include <QDBusUnixFileDescriptor>
#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qsnap::kwin {

namespace {

// Little-endian 32-bit pixels: blue, green, red and alpha bytes, as our bitmaps hold them.
static_assert(std::endian::native == std::endian::little);

// KWin writes the rows from a thread of its own right after the reply; a pipe that
// stays silent this long has been given up.
constexpr int PipeTimeoutMs = 10000;

ScreenShotCall screenShotCall(const QString &method, QVariantList arguments)
{
    int ends[2];
    // Blocking, closed on exec: we wait for the rows, no child of ours inherits the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw Exception("KWin から画面を受け取るためのパイプを作れません");
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    ScreenShotCall call;
    call.message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin.ScreenShot2"),
                                                  QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                                  QStringLiteral("org.kde.KWin.ScreenShot2"), method);
    // The device pixels of the output, with the frame: never the cursor.
    const QVariantMap options{{QStringLiteral("native-resolution"), true},
                              {QStringLiteral("include-decoration"), true}};
    arguments << options << QVariant::fromValue(QDBusUnixFileDescriptor(writing.get()));
    // The message holds its own duplicate of the writing end; ours closes here, so the
    // reading end sees the end of the rows once KWin closes its copy.
    call.message.setArguments(arguments);
    call.pixels = std::move(reading);
    return call;
}

// Reads exactly `size` bytes; false when the pipe ends or stays silent first.
bool readFully(int fd, uint8_t *data, size_t size)
{
    while (size > 0) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, PipeTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// The byte above the colour is not part of it; BMP wants it 0.
void clearUnusedBytes(codec::Bitmap &bitmap)
{
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t *pixel = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x, pixel += 4)
            pixel[3] = 0;
    }
}

// The first of `count` pixels from `first`, `step` bytes apart, that is opaque; `count`
// when none is.
int firstOpaque(const uint8_t *first, ptrdiff_t step, int count)
{
    for (int i = 0; i < count; ++i, first += step)
        if (first[3] == 0xFF)
            return i;
    return count;
}

// KWin captures a window with its shadow around the frame, more of it below than
// above. Along the middle row and column the shadow is translucent and the frame's
// edge opaque; a frame translucent there too is taken as centred.
codec::Bitmap cropToFrame(const codec::Bitmap &shot, QSize frame)
{
    const int spareX = shot.width - frame.width();
    const int spareY = shot.height - frame.height();
    if (spareX < 0 || spareY < 0 || (spareX == 0 && spareY == 0) || frame.isEmpty())
        return {};
    int left = firstOpaque(shot.row(shot.height / 2), 4, spareX + 1);
    int top = firstOpaque(shot.row(0) + size_t(shot.width / 2) * 4, ptrdiff_t(shot.stride), spareY + 1);
    if (left > spareX)
        left = spareX / 2;
    if (top > spareY)
        top = spareY / 2;
    codec::Bitmap cropped = NewScreenBitmap(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(cropped.row(y), shot.row(top + y) + size_t(left) * 4, size_t(frame.width()) * 4);
    return cropped;
}

uint32_t number(const QVariantMap &metadata, const char *key, bool &ok)
{
    bool present = false;
    const uint32_t value = metadata.value(QString::fromLatin1(key)).toUInt(&present);
    ok = ok && present;
    return value;
}

[[noreturn]] void incomplete()
{
    throw Exception("KWin から受け取った画像が不完全です");
}

} // namespace

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        close(fd_);
}

int UniqueFd::release()
{
    return std::exchange(fd_, -1);
}

ScreenShotCall CaptureAreaCall(QRect area)
{
    return screenShotCall(QStringLiteral("CaptureArea"), {qint32(area.x()), qint32(area.y()), quint32(area.width()),
                                                          quint32(area.height())});
}

ScreenShotCall CaptureWindowCall(const QString &uuid)
{
    return screenShotCall(QStringLiteral("CaptureWindow"), {uuid});
}

ScreenShotCall CaptureInteractiveCall()
{
    return screenShotCall(QStringLiteral("CaptureInteractive"), {quint32(0)});
}

ScreenShot ReadScreenShot(const QVariantMap &metadata, const UniqueFd &pixels, std::optional<QSizeF> frame)
{
    bool ok = metadata.value(QStringLiteral("type")).toString() == u"raw";
    const uint32_t width = number(metadata, "width", ok);
    const uint32_t height = number(metadata, "height", ok);
    const uint32_t stride = number(metadata, "stride", ok);
    const uint32_t format = number(metadata, "format", ok);
    if (!ok || format == QImage::Format_Invalid || format >= QImage::NImageFormats || width > 0x7FFFFFFF
        || height > 0x7FFFFFFF)
        throw Exception("KWin から受け取った画像の形式が分かりません");

    ScreenShot shot;
    shot.scale = metadata.value(QStringLiteral("scale"), 1.0).toDouble();
    shot.windowId = metadata.value(QStringLiteral("windowId")).toString();
    if (width == 0 || height == 0)
        return shot;
    shot.picture = NewScreenBitmap(int32_t(width), int32_t(height));
    codec::Bitmap &bitmap = shot.picture;

    // The screen's own formats arrive in our layout: read straight into the bitmap.
    const bool ourLayout = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
                           && stride == bitmap.stride;
    if (ourLayout) {
        if (!readFully(pixels.get(), bitmap.pixels.data(), bitmap.pixels.size()))
            incomplete();
    } else {
        const int bitsPerPixel = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
        if (stride < (size_t(width) * bitsPerPixel + 7) / 8)
            incomplete();
        codec::PixelBuffer raw = AllocateScreenPixels(stride, int32_t(height));
        if (!readFully(pixels.get(), raw.data(), raw.size()))
            incomplete();
        const QImage image = QImage(raw.data(), int(width), int(height), qsizetype(stride), QImage::Format(format))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw EOutOfResources();
        for (int y = 0; y < bitmap.height; ++y)
            std::memcpy(bitmap.row(y), image.constScanLine(y), size_t(width) * 4);
    }
    if (frame) {
        codec::Bitmap cropped = cropToFrame(bitmap, (*frame * shot.scale).toSize());
        if (!cropped.empty())
            bitmap = std::move(cropped);
    }
    clearUnusedBytes(bitmap);
    return shot;
}

QString CallFailure(const QDBusMessage &reply)
{
    const QString message = reply.errorMessage();
    return message.isEmpty() ? reply.errorName() : message;
}

} // namespace qsnap::kwin
