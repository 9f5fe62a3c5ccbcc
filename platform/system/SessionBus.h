#pragma once
// The D-Bus session bus: where the session has none, and what the desktop offers on it.
#include <QString>
#include <QVariantMap>

class QDBusMessage;

namespace qsnap {

// Whether `service` has an owner on the session bus now.
bool sessionBusHas(const QString &service);

// A reply's first argument as a dictionary (a{sv}), the answer of most desktop
// services; empty when the reply carries none.
QVariantMap replyMap(const QDBusMessage &reply);

// Where the session offers no bus (no DBUS_SESSION_BUS_ADDRESS, no bus socket in
// XDG_RUNTIME_DIR), libdbus starts one for the X display through dbus-launch the
// first time Qt asks (the menu bar looks for a global menu, the accessibility
// bridge for its bus), and that bus outlives q_snap. This makes Qt's session
// connection fail at once instead; Qt keeps the failed connection and does not try
// again, and the programs q_snap starts get the environment it was given. Call
// after the QApplication is made, before any window.
void neverStartASessionBus();

} // namespace qsnap
