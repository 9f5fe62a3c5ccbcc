#include "Grim.h"

#include "Exceptions.h"
#include "wayland/ScreenImage.h"

#include <QProcess>
#include <QStandardPaths>

namespace qsnap::sway {

QString grimProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("grim"));
    if (found.isEmpty())
        throw ECaptureError::noScreenReader("grim");
    return found;
}

codec::Bitmap grimCapture(QRect area, double scale)
{
    const QString geometry =
        QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    QProcess grim;
    // PPM: nothing to compress on grim's side, nothing to inflate on ours.
    grim.start(grimProgram(), {QStringLiteral("-g"), geometry, QStringLiteral("-s"), QString::number(scale),
                               QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    if (!grim.waitForStarted())
        throw ECaptureError::grabFailed("grim", grim.errorString().toStdString());
    grim.closeWriteChannel();
    if (!grim.waitForFinished(10000) || grim.exitStatus() != QProcess::NormalExit || grim.exitCode() != 0) {
        grim.kill();
        throw ECaptureError::grabFailed(
            "grim", QString::fromLocal8Bit(grim.readAllStandardError()).trimmed().toStdString());
    }
    return screenBitmap(grim.readAllStandardOutput());
}

} // namespace qsnap::sway
