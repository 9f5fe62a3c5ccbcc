/*
 * Asks the portal for a screenshot without blocking and hands the outcome to one callback.
 * screenshot() subscribes to the Response signal at a path worked out beforehand, then sends the
 * call; the reply to that call only corrects the path or reports a refusal, while the results
 * arrive later through response(). An empty path_ means there is no subscription to drop and no
 * request to close.
 */
#include "desktop/wayland/PortalRequest.h"

#include "desktop/CaptureError.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace qsnap::portal {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

Request::Request(std::function<void(uint, const QVariantMap &)> answered)
    : bus_(QDBusConnection::sessionBus()), answered_(std::move(answered))
{
}

Request::~Request()
{
    close();
}

void Request::listenOn(const QString &path)
{
    // Subscribing afresh to the same path would leave a gap in which the Response could be lost.
    if (path == path_)
        return;
    stopListening();
    path_ = path;
    bus_.connect(Service, path_, RequestInterface, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

void Request::stopListening()
{
    if (!path_.isEmpty())
        bus_.disconnect(Service, path_, RequestInterface, QStringLiteral("Response"), this,
                        SLOT(response(uint, QVariantMap)));
    path_.clear();
}

void Request::screenshot()
{
    if (!bus_.isConnected())
        throw ECaptureError::noSessionBus(Name);
    // The request object's path follows from our bus name and the token; listening
    // there before the call means no answer can come before we listen.
    const QString token = QStringLiteral("qsnap%1").arg(QRandomGenerator::global()->generate());
    // A bus name of ":1.42" becomes "1_42", since object paths allow neither colons nor dots.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    listenOn(DesktopPath + QStringLiteral("/request/") + sender + u'/' + token);

    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), true}};
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError())
            return answered_(2, {{BusErrorKey, reply.error().name()}});
        // Portals older than the handle token answer on a path of their own choosing.
        listenOn(reply.value().path());
    });
}

void Request::close()
{
    if (path_.isEmpty())
        return;
    bus_.asyncCall(QDBusMessage::createMethodCall(Service, path_, RequestInterface, QStringLiteral("Close")));
    stopListening();
    // The call's own reply may still come in with an error, so the callback becomes one that does
    // nothing; calling an empty std::function would throw.
    answered_ = [](uint, const QVariantMap &) {};
}

void Request::response(uint code, const QVariantMap &results)
{
    // Clearing the path first keeps the destructor from sending Close for a request already
    // answered.
    stopListening();
    answered_(code, results);
}

} // namespace qsnap::portal
