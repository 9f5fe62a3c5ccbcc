#include "desktop/wayland/KWinScreenShot.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/ReadableWait.h"
#include "picture/ScreenBitmap.h"

#include <QByteArray>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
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
    // Closed on exec: no child of ours inherits the pipe. Our end never blocks: the rows
    // are read as they come, between events.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw ECaptureError::noPixelChannel("KWin");
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    if (fcntl(reading.get(), F_SETFL, O_NONBLOCK) != 0)
        throw ECaptureError::noPixelChannel("KWin");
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
        if (!readableWhileEventsRun(fd, QDeadlineTimer(PipeTimeoutMs)))
            return false;
        const ssize_t got = read(fd, data, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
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
// edge opaque; a frame translucent there too is taken as centred. Nothing when the
// shot has no room around a frame of that size.
std::optional<QRect> frameIn(const QImage &shot, QSize frame)
{
    const int spareX = shot.width() - frame.width();
    const int spareY = shot.height() - frame.height();
    if (spareX < 0 || spareY < 0 || (spareX == 0 && spareY == 0) || frame.isEmpty())
        return std::nullopt;
    int left = firstOpaque(shot.constScanLine(shot.height() / 2), 4, spareX + 1);
    int top = firstOpaque(shot.constScanLine(0) + size_t(shot.width() / 2) * 4, ptrdiff_t(shot.bytesPerLine()),
                          spareY + 1);
    if (left > spareX)
        left = spareX / 2;
    if (top > spareY)
        top = spareY / 2;
    return QRect(QPoint(left, top), frame);
}

// A premultiplied picture as over black: its colour bytes as they are, its alpha
// dropped (Qt's own conversion would take back the premultiplication).
QImage overBlack(QImage premultiplied)
{
    premultiplied.reinterpretAsFormat(QImage::Format_RGB32);
    return premultiplied;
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
    throw ECaptureError::incompletePicture("KWin");
}

} // namespace

ScreenShotCall captureAreaCall(QRect area)
{
    return screenShotCall(QStringLiteral("CaptureArea"), {qint32(area.x()), qint32(area.y()), quint32(area.width()),
                                                          quint32(area.height())});
}

ScreenShotCall captureWindowCall(const QString &uuid)
{
    return screenShotCall(QStringLiteral("CaptureWindow"), {uuid});
}

ScreenShotCall captureInteractiveCall()
{
    return screenShotCall(QStringLiteral("CaptureInteractive"), {quint32(0)});
}

ScreenShot readScreenShot(const QVariantMap &metadata, const UniqueFd &pixels, std::optional<QSizeF> frame)
{
    bool ok = metadata.value(QStringLiteral("type")).toString() == u"raw";
    const uint32_t width = number(metadata, "width", ok);
    const uint32_t height = number(metadata, "height", ok);
    const uint32_t stride = number(metadata, "stride", ok);
    const uint32_t format = number(metadata, "format", ok);
    if (!ok || format == QImage::Format_Invalid || format >= QImage::NImageFormats || width > 0x7FFFFFFF
        || height > 0x7FFFFFFF)
        throw ECaptureError::unknownPictureFormat("KWin");

    ScreenShot shot;
    shot.scale = metadata.value(QStringLiteral("scale"), 1.0).toDouble();
    if (width == 0 || height == 0)
        return shot;
    // The screen's own formats arrive in our layout: read straight into the bitmap.
    // Others are converted, premultiplied, so that a translucent pixel shows as over
    // black in both.
    const bool ourLayout = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
                           && stride == codec::Bitmap::strideFor(int32_t(width), 32);
    QImage converted;
    if (ourLayout) {
        shot.picture = newScreenBitmap(int32_t(width), int32_t(height));
        if (!readFully(pixels.get(), shot.picture.pixels.data(), shot.picture.pixels.size()))
            incomplete();
    } else {
        const int bitsPerPixel = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
        if (stride < (size_t(width) * bitsPerPixel + 7) / 8)
            incomplete();
        codec::PixelBuffer raw = allocateScreenPixels(stride, int32_t(height));
        if (!readFully(pixels.get(), raw.data(), raw.size()))
            incomplete();
        converted = QImage(raw.data(), int(width), int(height), qsizetype(stride), QImage::Format(format))
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull())
            throw EOutOfResources();
    }
    // The shadow is told from the frame by its alpha, which the picture then loses.
    const QImage whole = ourLayout ? QImage(shot.picture.pixels.data(), int(width), int(height),
                                            qsizetype(shot.picture.stride), QImage::Format_ARGB32_Premultiplied)
                                   : converted;
    if (const std::optional<QRect> part = frame ? frameIn(whole, (*frame * shot.scale).toSize()) : std::nullopt)
        shot.picture = screenBitmapFromImage(overBlack(whole.copy(*part)));
    else if (ourLayout)
        fillUnusedBytes(shot.picture);
    else
        shot.picture = screenBitmapFromImage(overBlack(std::move(converted)));
    return shot;
}

QString callFailure(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    const auto is = [&name](std::initializer_list<QString> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // The bus's own error names.
    const auto bus = [](const char *error) { return QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(error); };
    if (is({bus("ServiceUnknown"), bus("NameHasNoOwner"), bus("UnknownObject"), bus("UnknownInterface"),
            bus("UnknownMethod")}))
        // KWin 6 offers it only while it composites with OpenGL, which it cannot without
        // a GPU (a virtual machine's screen, say).
        return QStringLiteral("この KWin は q_snap の使う画面取り込みの機能 (ScreenShot2) を提供していません。"
                              "KWin 5.23 以降が、OpenGL で画面を合成しているときにだけ提供します");
    if (is({bus("NoReply"), bus("Timeout"), bus("TimedOut")}))
        return QStringLiteral("KWin が応答しません。KWin が動いているか確かめて、もう一度取り込んでください");
    if (is({bus("Disconnected")}))
        return QStringLiteral("セッションバスとの接続が切れました。デスクトップにログインし直してください");
    if (is({bus("AccessDenied"), NotAuthorizedError}))
        return QStringLiteral("KWin が q_snap に画面取り込みを許可していません。q_snap をインストールして "
                              "(make install またはパッケージ)、デスクトップのメニューから起動してください");
    if (is({InvalidWindowError, InvalidAreaError, InvalidScreenError}))
        return QStringLiteral("取り込むウィンドウが画面から消えました。もう一度取り込んでください");
    return QStringLiteral("KWin が思いがけないエラー (%1) を返しました。もう一度取り込み、続くときはデスクトップに"
                          "ログインし直してください")
        .arg(name.isEmpty() ? QStringLiteral("名前なし") : name);
}

} // namespace qsnap::kwin
