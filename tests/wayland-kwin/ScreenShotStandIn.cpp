// A stand-in for KWin's screenshot service (org.kde.KWin.ScreenShot2), for a KWin that
// offers none: KWin 6 serves screenshots only when it composites with OpenGL, which a
// machine without a DRM device cannot. It answers from the picture StandInPicture.h
// describes, and otherwise as KWin does: the area asked for, the window KWin has by
// that uuid, the window KWin's own pick chooses for CaptureInteractive; the rows
// written into the caller's pipe after the reply. Like KWin, it captures an area or a
// window only for a program whose installed desktop entry asks for the service.
// Prints "ready" once it has the service's name on the session bus.
#include "StandInPicture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <limits>
#include <thread>

#include <unistd.h>

using namespace qsnap::test;

namespace {

const QString Service = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString ErrorPrefix = QStringLiteral("org.kde.KWin.ScreenShot2.Error.");

QDBusMessage kwinCall(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                                          QStringLiteral("org.kde.KWin"), method);
    message.setArguments(arguments);
    return message;
}

// A window's frame as KWin describes it; empty when KWin has no such window.
QRect frameOf(const QVariantMap &info)
{
    return QRectF(info.value(QStringLiteral("x")).toDouble(), info.value(QStringLiteral("y")).toDouble(),
                  info.value(QStringLiteral("width")).toDouble(), info.value(QStringLiteral("height")).toDouble())
        .toAlignedRect();
}

// Whether an installed desktop entry names `executable` in its Exec line and asks
// for the service.
bool entryGrants(const QString &executable)
{
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        for (const QFileInfo &entry : QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            bool named = false;
            bool granted = false;
            QTextStream lines(&file);
            for (QString line; lines.readLineInto(&line);) {
                if (line.startsWith(u"Exec=")) {
                    const QStringList command = QProcess::splitCommand(line.mid(5));
                    named = !command.isEmpty() && QFileInfo(command.first()).canonicalFilePath() == executable;
                } else if (line.startsWith(u"X-KDE-DBUS-Restricted-Interfaces=")) {
                    granted = line.section(u'=', 1).split(QRegularExpression(QStringLiteral("[,;]"))).contains(Service);
                }
            }
            if (named && granted)
                return true;
        }
    return false;
}

class ScreenShot2 : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")

public Q_SLOTS:
    Q_SCRIPTABLE QVariantMap CaptureArea(int x, int y, uint width, uint height, const QVariantMap &,
                                         const QDBusUnixFileDescriptor &pipe)
    {
        if (!authorised())
            return refuse(QStringLiteral("NoAuthorized"));
        if (width == 0 || height == 0)
            return refuse(QStringLiteral("InvalidArea"));
        return answer(QRect(x, y, int(width), int(height)), pipe);
    }

    Q_SCRIPTABLE QVariantMap CaptureWindow(const QString &handle, const QVariantMap &,
                                           const QDBusUnixFileDescriptor &pipe)
    {
        if (!authorised())
            return refuse(QStringLiteral("NoAuthorized"));
        const QDBusMessage info = connection().call(kwinCall(QStringLiteral("getWindowInfo"), {handle}));
        const QRect frame = frameOf(qdbus_cast<QVariantMap>(info.arguments().value(0)));
        if (frame.isEmpty())
            return refuse(QStringLiteral("InvalidWindow"));
        return answer(frame, pipe, handle);
    }

    // Open to every program, as KWin's: the user chooses the window.
    Q_SCRIPTABLE QVariantMap CaptureInteractive(uint, const QVariantMap &, const QDBusUnixFileDescriptor &pipe)
    {
        setDelayedReply(true);
        const QDBusMessage request = message();
        auto *pick = new QDBusPendingCallWatcher(
            connection().asyncCall(kwinCall(QStringLiteral("queryWindowInfo")), std::numeric_limits<int>::max()),
            this);
        // Answered after this call: the bus, not the call's context.
        connect(pick, &QDBusPendingCallWatcher::finished, this, [request, pipe](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            QDBusConnection bus = QDBusConnection::sessionBus();
            const QDBusMessage reply = done->reply();
            const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            const QRect frame = frameOf(info);
            // Called off, or a press on no window KWin manages.
            if (reply.type() == QDBusMessage::ErrorMessage || frame.isEmpty()) {
                bus.send(request.createErrorReply(ErrorPrefix + QStringLiteral("Cancelled"),
                                                           QStringLiteral("the pick was called off")));
                return;
            }
            const QString uuid = info.value(QStringLiteral("uuid")).toString();
            bus.send(request.createReply(QVariant(answer(frame, pipe, uuid))));
        });
        return {};
    }

private:
    bool authorised() const
    {
        const uint pid = connection().interface()->servicePid(message().service()).value();
        const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        return !executable.isEmpty() && entryGrants(executable);
    }

    QVariantMap refuse(const QString &error)
    {
        sendErrorReply(ErrorPrefix + error, error);
        return {};
    }

    // The picture of `area`, described for the reply; its rows go into `pipe` from a
    // thread of their own, as the caller reads them only after the reply.
    static QVariantMap answer(QRect area, const QDBusUnixFileDescriptor &pipe, const QString &window = {})
    {
        QVariantMap metadata{{QStringLiteral("type"), QStringLiteral("raw")},
                             {QStringLiteral("width"), uint(area.width())},
                             {QStringLiteral("height"), uint(area.height())},
                             {QStringLiteral("stride"), uint(area.width() * 4)},
                             {QStringLiteral("format"), uint(QImage::Format_RGB32)},
                             {QStringLiteral("scale"), 1.0}};
        if (!window.isEmpty())
            metadata.insert(QStringLiteral("windowId"), window);
        const int fd = dup(pipe.fileDescriptor());
        std::thread([fd, area] {
            const QImage picture = standInPicture(area);
            const auto *bytes = picture.constBits();
            for (qsizetype left = picture.sizeInBytes(); left > 0;) {
                const ssize_t written = write(fd, bytes, size_t(left));
                if (written <= 0)
                    break;
                bytes += written;
                left -= written;
            }
            close(fd);
        }).detach();
        return metadata;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // A caller that gives up closes its pipe: the rows for it are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenShot2 service;
    if (!bus.registerObject(QStringLiteral("/org/kde/KWin/ScreenShot2"), &service,
                            QDBusConnection::ExportScriptableSlots)
        || !bus.registerService(Service)) {
        std::fprintf(stderr, "kwin_screenshot_stand_in: cannot take %s on the session bus\n", qPrintable(Service));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "ScreenShotStandIn.moc"
