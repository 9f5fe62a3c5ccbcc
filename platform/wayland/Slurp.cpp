/*
 * Runs slurp as a child process and turns its end into one call of `chosen_` or `failed_`. The
 * boxes go in on standard input with window handles as labels, and `finished` reads the pressed
 * label back as a number. `stop` cuts the signals first, so a run broken off reports nothing.
 */
#include "Slurp.h"

#include "Exceptions.h"

#include <QStandardPaths>

namespace qsnap::sway {

namespace {

std::exception_ptr failure(const QString &why)
{
    return std::make_exception_ptr(ECaptureError::pickFailed("slurp", why.toStdString()));
}

} // namespace

Slurp::Slurp(std::function<void(WindowHandle)> chosen, std::function<void(std::exception_ptr)> failed)
    : chosen_(std::move(chosen)), failed_(std::move(failed))
{
    connect(&process_, &QProcess::finished, this, &Slurp::finished);
    // QProcess emits no `finished` for a program that never started, so that case is reported
    // here. A crash emits both signals; letting it through would call `failed_` twice.
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed_(failure(process_.errorString()));
    });
}

Slurp::~Slurp()
{
    stop();
}

void Slurp::stop()
{
    // Must come before the kill: waitForFinished can emit `finished` from within, which would
    // report the killed run as a failure.
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

QString Slurp::program()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("slurp"));
    if (found.isEmpty())
        throw ECaptureError::noPicker("slurp");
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
    process_.start(program(), {QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("%l")});
    process_.write(input);
    // The end of input tells slurp the list is complete; data still buffered is written before the
    // channel closes.
    process_.closeWriteChannel();
}

void Slurp::finished(int exitCode, QProcess::ExitStatus status)
{
    const QByteArray output = process_.readAllStandardOutput().trimmed();
    const QByteArray errors = process_.readAllStandardError().trimmed();
    if (status == QProcess::NormalExit && exitCode == 0) {
        bool ok = false;
        // Empty output is no number either, so it counts as a failure, not as handle 0.
        const WindowHandle window = output.toUInt(&ok);
        if (ok)
            return chosen_(window);
        return failed_(failure(QStringLiteral("読めない答え \"%1\"").arg(QString::fromLocal8Bit(output))));
    }
    // Esc: slurp says so and ends with 1, as it does for real failures.
    if (status == QProcess::NormalExit && errors.endsWith("selection cancelled"))
        return chosen_(0);
    failed_(failure(errors.isEmpty() ? process_.errorString() : QString::fromLocal8Bit(errors)));
}

} // namespace qsnap::sway
