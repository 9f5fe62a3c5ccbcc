/*
 * Runs grim for one screen area and turns the PPM picture on its standard output into a bitmap.
 * Each way the run can go wrong, from a missing program to a timeout or a bad exit, becomes an
 * ECaptureError of its own.
 */
#include "Grim.h"

#include "wayland/HelperProcess.h"
#include "wayland/ScreenImage.h"

#include <QStandardPaths>

namespace qsnap::sway {

namespace {

const std::string Name = "grim";

} // namespace

QString grimProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("grim"));
    if (found.isEmpty())
        throw ECaptureError::noScreenReader(Name);
    return found;
}

// The exit status is judged first, since an exit code means nothing after a crash. Next, a missing
// protocol is recognised by its name in grim's error text; otherwise that text is passed on, or
// the exit code when grim said nothing.
ECaptureError grimFailure(QProcess::ExitStatus status, int exitCode, const QByteArray &errors)
{
    const QByteArray said = errors.trimmed();
    if (status != QProcess::NormalExit)
        return ECaptureError::helperFailed(Name, "強制終了");
    if (said.contains("wlr-screencopy") || said.contains("screencopy_manager"))
        return ECaptureError::protocolMissing(Name, "wlr-screencopy");
    return ECaptureError::helperFailed(Name, said.isEmpty() ? "終了コード " + std::to_string(exitCode) : said.toStdString());
}

codec::Bitmap grimCapture(QRect area, double scale, int timeoutMs)
{
    const QString geometry =
        QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    QProcess grim;
    EndWithQSnap(grim);
    // PPM: nothing to compress on grim's side, nothing to inflate on ours.
    grim.start(grimProgram(), {QStringLiteral("-g"), geometry, QStringLiteral("-s"), QString::number(scale),
                               QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    grim.closeWriteChannel();
    if (!WaitForFinished(grim, timeoutMs)) {
        grim.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        grim.waitForFinished();
        // Rounds up to whole seconds: 1500 ms is reported as 2, 10000 ms as 10.
        throw ECaptureError::helperTimedOut(Name, (timeoutMs + 999) / 1000);
    }
    if (grim.error() == QProcess::FailedToStart)
        throw ECaptureError::helperNotStarted(Name, grim.errorString().toStdString());
    if (grim.exitStatus() != QProcess::NormalExit || grim.exitCode() != 0)
        throw grimFailure(grim.exitStatus(), grim.exitCode(), grim.readAllStandardError());
    return screenBitmap(grim.readAllStandardOutput());
}

} // namespace qsnap::sway
