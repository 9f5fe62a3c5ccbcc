/*
 * Runs slurp as a child process and turns its end into a call of one of three callbacks. Box lines
 * go to its standard input, each labelled with a window number; when the process finishes, its
 * exit status and both output streams are classified into an answer, which picks the callback. A
 * slurp that cannot start is reported straight from the process's error signal. Stopping cuts the
 * signals first, so a killed slurp reports nothing.
 */
#include "desktop/wayland/Slurp.h"

#include "desktop/CaptureError.h"
#include "desktop/wayland/HelperProcess.h"

#include <QStandardPaths>

namespace qsnap::sway {

namespace {

const std::string Name = "slurp";

std::exception_ptr failure(const ECaptureError &error)
{
    return std::make_exception_ptr(error);
}

} // namespace

SlurpAnswer readSlurpAnswer(QProcess::ExitStatus status, int exitCode, const QByteArray &output,
                            const QByteArray &errors)
{
    using Kind = SlurpAnswer::Kind;
    const QByteArray said = errors.trimmed();
    // Judged first: after a crash or kill the exit code means nothing.
    if (status != QProcess::NormalExit)
        return {Kind::Failed, 0, failure(ECaptureError::helperFailed(Name, "強制終了"))};
    if (exitCode == 0) {
        bool ok = false;
        // The label printed is the number start() wrote, so "42\n" gives window 42. Empty or
        // non-numeric output fails the conversion and becomes a failure.
        const WindowHandle window = output.trimmed().toUInt(&ok);
        if (ok)
            return {Kind::Chosen, window, nullptr};
        return {Kind::Failed, 0,
                failure(ECaptureError::helperFailed(Name, "読めない答え \"" + output.trimmed().toStdString() + "\""))};
    }
    // Escape: slurp says so and ends with 1, as it does for real failures.
    if (said.endsWith("selection cancelled"))
        return {Kind::Cancelled, 0, nullptr};
    if (said.contains("zwlr_layer_shell_v1"))
        return {Kind::Failed, 0, failure(ECaptureError::protocolMissing(Name, "wlr-layer-shell"))};
    const std::string why = said.isEmpty() ? "終了コード " + std::to_string(exitCode) : said.toStdString();
    return {Kind::Failed, 0, failure(ECaptureError::helperFailed(Name, why))};
}

Slurp::Slurp(std::function<void(WindowHandle)> chosen, std::function<void()> cancelled,
             std::function<void(std::exception_ptr)> failed)
    : chosen_(std::move(chosen)), cancelled_(std::move(cancelled)), failed_(std::move(failed))
{
    endWithQSnap(process_);
    connect(&process_, &QProcess::finished, this, &Slurp::finished);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no finished() after this error alone; a crash also arrives there, so
        // reporting it here would call failed_ twice.
        if (error == QProcess::FailedToStart)
            failed_(failure(ECaptureError::helperNotStarted(Name, process_.errorString().toStdString())));
    });
}

Slurp::~Slurp()
{
    stop();
}

void Slurp::stop()
{
    // Must precede the kill: waitForFinished() emits finished() before it returns, which would
    // still run a callback.
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        // No wait beyond the kernel's: SIGKILL cannot be held off.
        process_.kill();
        process_.waitForFinished();
    }
}

QString Slurp::program()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("slurp"));
    if (found.isEmpty())
        throw ECaptureError::noPicker(Name);
    return found;
}

void Slurp::start(const std::vector<PickBox> &boxes)
{
    // One box a line, "x,y wxh label"; the label of the box pressed comes back.
    QByteArray input;
    for (const PickBox &box : boxes)
        input += QStringLiteral("%1,%2 %3x%4 %5\n")
                     .arg(box.rect.x())
                     .arg(box.rect.y())
                     .arg(box.rect.width())
                     .arg(box.rect.height())
                     .arg(box.window)
                     .toLatin1();
    // -r limits the choice to the given boxes, and %l prints the label alone.
    process_.start(program(), {QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("%l")});
    process_.write(input);
    // slurp reads boxes until end of input; QProcess closes the channel once the queued bytes are
    // written.
    process_.closeWriteChannel();
}

void Slurp::finished(int exitCode, QProcess::ExitStatus status)
{
    const SlurpAnswer answer = readSlurpAnswer(status, exitCode, process_.readAllStandardOutput(),
                                               process_.readAllStandardError());
    switch (answer.kind) {
    case SlurpAnswer::Kind::Chosen: return chosen_(answer.window);
    case SlurpAnswer::Kind::Cancelled: return cancelled_();
    case SlurpAnswer::Kind::Failed: return failed_(answer.failure);
    }
}

} // namespace qsnap::sway
