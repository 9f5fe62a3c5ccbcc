// The "HomePageへ" command: the home page in the browser registered for ".htm" files.
#include "app/MainForm.h"

#include "BuildSettings.h"
#include "forms/Dialogs.h"
#include "system/ProcessStart.h"
#include "system/XdgRegistry.h"

namespace {
// A default value is read into a buffer of 260 bytes, its terminating NUL included;
// a value that does not fit reads as empty.
constexpr qsizetype RegistryBufferBytes = 260;
} // namespace

void TMainForm::HP1Click(QObject *)
{
    const QString address = QString::fromUtf8(QSNAP_HOMEPAGE);
    if (!OpenUrlInBrowser(address))
        qsnap::ShowMessage(address + QStringLiteral("へ着てください。"));
}

bool TMainForm::OpenUrlInBrowser(const QString &Url)
{
    QString className;
    if (!ReadRegistryDefault(QStringLiteral(".htm"), className))
        return false;
    QString command;
    if (!ReadRegistryDefault(className + QStringLiteral("\\shell\\open\\command"), command))
        return false;
    // The program path alone: quotes are not interpreted, and placeholders and
    // switches go with the arguments.
    const qsizetype space = command.indexOf(u' ');
    if (space >= 0)
        command.truncate(space);
    command += u' ' + Url;
    return qsnap::WinExec(command);
}

bool TMainForm::ReadRegistryDefault(const QString &SubKey, QString &Value)
{
    const std::optional<QString> stored = qsnap::readClassesRootDefault(SubKey);
    if (!stored)
        return false;
    Value = stored->toUtf8().size() < RegistryBufferBytes ? *stored : QString();
    return true;
}
