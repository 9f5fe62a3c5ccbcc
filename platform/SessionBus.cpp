#include "SessionBus.h"

#include <QDBusConnection>
#include <QDir>

#include <filesystem>

namespace qsnap {

namespace {

const char *const AddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// Where libdbus looks when the address is not set.
bool runtimeDirHasBus()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    std::error_code error;
    return !runtimeDir.isEmpty()
        && std::filesystem::is_socket(QDir(runtimeDir).filePath(QStringLiteral("bus")).toStdString(), error);
}

} // namespace

void NeverStartASessionBus()
{
    if (qEnvironmentVariableIsSet(AddressVariable) || runtimeDirHasBus())
        return;
    // An address of no known kind: libdbus refuses it without starting anything.
    qputenv(AddressVariable, "disabled:");
    QDBusConnection::sessionBus();
    qunsetenv(AddressVariable);
}

} // namespace qsnap
