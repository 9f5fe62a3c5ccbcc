#pragma once
// One call of the portal's Screenshot method with its answer, which comes later as
// the Response signal of a request object.
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace qsnap::portal {

// How q_snap's messages name the portal.
inline constexpr const char *Name = "デスクトップ ポータル";
inline const QString BusErrorKey = QStringLiteral("qsnap-bus-error");

class Request : public QObject {
    Q_OBJECT

public:
    // `answered` gets the response code (0 done, 1 cancelled, 2 failed) and the
    // results; a call the bus or the portal refuses outright is answered with 2 and
    // the D-Bus error's name under BusErrorKey.
    explicit Request(std::function<void(uint, const QVariantMap &)> answered);
    ~Request() override;

    // Asks for an interactive screenshot. Throws qsnap::Exception when there is no
    // session bus.
    void screenshot();
    // Closes the portal's dialog, if it is still up; nothing more is answered.
    void close();

private slots:
    void response(uint code, const QVariantMap &results);

private:
    // Hears the Response signal of the request object at `path` only.
    void listenOn(const QString &path);
    void stopListening();

    QDBusConnection bus_;
    QString path_;
    std::function<void(uint, const QVariantMap &)> answered_;
};

} // namespace qsnap::portal
