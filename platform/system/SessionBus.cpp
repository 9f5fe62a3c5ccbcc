#include "system/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

bool sessionBusHas(const QString &service)
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(service);
}

QVariantMap replyMap(const QDBusMessage &reply)
{
    return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().first());
}

void neverStartASessionBus()
{
    if (qEnvironmentVariableIsSet(AddressVariable) || runtimeDirHasBus())
        return;
    // An address of no known kind: libdbus refuses it without starting anything.
    qputenv(AddressVariable, "disabled:");
    QDBusConnection::sessionBus();
    qunsetenv(AddressVariable);
}

} // namespace qsnap
