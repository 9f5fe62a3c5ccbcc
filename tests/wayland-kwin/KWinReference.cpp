#include "KWinReference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace qsnap::test {

bool pressAt(QPoint at, const QString &button)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral(QSNAP_FAKE_POINTER), {QString::number(at.x()), QString::number(at.y()), button});
    return client.waitForFinished(10000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

void syncWithKWin()
{
    // libdbus answers Ping in KWin's own thread, after the calls queued before it.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping")));
}

std::optional<KWinWindow> windowAt(QPoint at)
{
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("queryWindowInfo")),
        20000);
    syncWithKWin();
    if (!pressAt(at))
        return std::nullopt;
    QDBusPendingReply<QVariantMap> reply = call;
    reply.waitForFinished();
    if (reply.isError())
        return std::nullopt;
    const QVariantMap info = reply.value();
    const QRectF frame(info.value(QStringLiteral("x")).toDouble(), info.value(QStringLiteral("y")).toDouble(),
                       info.value(QStringLiteral("width")).toDouble(), info.value(QStringLiteral("height")).toDouble());
    return KWinWindow{info.value(QStringLiteral("uuid")).toString(), frame.toAlignedRect()};
}

namespace {

struct Capture {
    QString errorName;
    QImage image;
};

Capture captureArea(QRect area)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {QStringLiteral("pipe"), {}};
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
    message << qint32(area.x()) << qint32(area.y()) << quint32(area.width()) << quint32(area.height())
            << QVariantMap{{QStringLiteral("native-resolution"), true}}
            << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
    close(ends[1]);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    QFile pipe;
    pipe.open(ends[0], QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {reply.errorName(), {}};
    const QVariantMap metadata = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = metadata.value(QStringLiteral("width")).toInt();
    const int height = metadata.value(QStringLiteral("height")).toInt();
    const int stride = metadata.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(metadata.value(QStringLiteral("format")).toInt());
    // Blocking reads: KWin writes every row right after its reply.
    QByteArray bytes;
    while (bytes.size() < qsizetype(stride) * height) {
        const QByteArray chunk = pipe.read(qsizetype(stride) * height - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() != qsizetype(stride) * height)
        return {QStringLiteral("short read"), {}};
    const QImage image(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride, format);
    return {QString(), image.convertToFormat(QImage::Format_RGB32)};
}

} // namespace

bool screenShotsAllowed()
{
    return captureArea(QRect(0, 0, 1, 1)).errorName.isEmpty();
}

QImage capturedArea(QRect area)
{
    return captureArea(area).image;
}

} // namespace qsnap::test
