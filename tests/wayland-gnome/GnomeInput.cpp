#include "GnomeInput.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace qsnap::test {

namespace {

const QString Service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString SessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// The kernel's button codes, which mutter takes.
constexpr int BtnLeft = 0x110;
constexpr int BtnRight = 0x111;
constexpr int BtnMiddle = 0x112;

int evdevButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return BtnRight;
    case Qt::MiddleButton:
        return BtnMiddle;
    default:
        return BtnLeft;
    }
}

// Far beyond any screen: the pointer stops at its edge.
constexpr double Beyond = 100000;
// Shift: a key that does nothing on its own.
constexpr quint32 XkShiftL = 0xffe1;

} // namespace

GnomeInput::GnomeInput(QSize screen) : bus_(QDBusConnection::sessionBus()), screen_(screen)
{
    const QDBusMessage created = bus_.call(QDBusMessage::createMethodCall(
        Service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), Service, QStringLiteral("CreateSession")));
    if (created.type() != QDBusMessage::ReplyMessage) {
        error_ = created.errorMessage();
        return;
    }
    session_ = created.arguments().value(0).value<QDBusObjectPath>().path();
    if (session_.isEmpty() || !call(QStringLiteral("Start"), {})) {
        error_ = QStringLiteral("the remote desktop session did not start: ") + error_;
        return;
    }
    // Mutter drops the first key of a new session.
    ready_ = key(XkShiftL);
}

GnomeInput::~GnomeInput()
{
    if (!session_.isEmpty())
        call(QStringLiteral("Stop"), {});
}

bool GnomeInput::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, session_, SessionInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus_.call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    error_ = method + QStringLiteral(": ") + reply.errorMessage();
    return false;
}

bool GnomeInput::moveTo(QPoint point)
{
    // Mutter keeps the pointer on the screen, its last pixel included.
    const QPoint corner(screen_.width() - 1, screen_.height() - 1);
    return call(QStringLiteral("NotifyPointerMotionRelative"), {Beyond, Beyond})
           && call(QStringLiteral("NotifyPointerMotionRelative"),
                   {double(point.x() - corner.x()), double(point.y() - corner.y())});
}

bool GnomeInput::press(Qt::MouseButton button)
{
    return call(QStringLiteral("NotifyPointerButton"), {evdevButton(button), true});
}

bool GnomeInput::release(Qt::MouseButton button)
{
    return call(QStringLiteral("NotifyPointerButton"), {evdevButton(button), false});
}

bool GnomeInput::click(QPoint point, Qt::MouseButton button)
{
    return moveTo(point) && press(button) && release(button);
}

bool GnomeInput::key(quint32 keysym)
{
    return call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true})
           && call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
}

} // namespace qsnap::test
