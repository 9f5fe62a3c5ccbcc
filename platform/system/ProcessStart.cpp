/*
 * Splits a command line at its first space and starts the program detached: "viewer a b.png" runs
 * viewer with the single argument "a b.png".
 */
#include "system/ProcessStart.h"

#include <QProcess>

namespace qsnap {

bool WinExec(const QString &commandLine)
{
    const qsizetype space = commandLine.indexOf(u' ');
    const QString program = space < 0 ? commandLine : commandLine.left(space);
    const QStringList arguments = space < 0 ? QStringList() : QStringList{commandLine.mid(space + 1)};
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace qsnap
